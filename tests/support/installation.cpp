#include "installation.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <shlobj.h>

namespace testing_support {

Report Report::Read(const std::wstring& path) {
  std::string content = ReadTextFile(path);
  std::vector<LogLine> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    size_t colon = line.find(": ");
    if (colon != std::string::npos) lines.push_back({line.substr(0, colon), Widen(line.substr(colon + 2))});
    start = end + 1;
  }
  return Report(std::move(lines));
}

std::wstring Report::Get(const std::string& key) const {
  for (const auto& line : lines_) {
    if (line.key == key) return line.value;
  }
  return L"<absent>";
}

std::vector<std::wstring> Report::All(const std::string& key) const {
  std::vector<std::wstring> values;
  for (const auto& line : lines_) {
    if (line.key == key) values.push_back(line.value);
  }
  return values;
}

bool Report::Has(const std::string& key) const { return IndexOf(key) >= 0; }

int Report::IndexOf(const std::string& key, const std::wstring& value) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].key == key && (value == L"\x01" || lines_[i].value == value)) return static_cast<int>(i);
  }
  return -1;
}

Installation::Installation(const std::wstring& deliverable, const std::wstring& exeName,
                           const std::wstring& folderName)
    : folder_(L"inst", folderName), deliverable_(deliverable) {
  static std::atomic<unsigned> counter{0};
  std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(counter++);
  company_ = L"Acme" + unique;
  product_ = L"Widget";
  // The stand-ins' settings begin as UTF-16 with a BOM: a file that
  // WritePrivateProfileStringW creates itself is ANSI, and every character
  // outside the code page would reach the stand-ins as "?".
  WriteUtf16File(folder_ / L"standin.ini", L"");
  exe_ = folder_ / (exeName.empty() ? deliverable + L".exe" : exeName);
  CopyFileTo(BinFolder() + L"\\" + deliverable + L".exe", exe_);
  AddFile(L"standin_main.dll", deliverable == L"orsina" ? L"orsina_app.dll" : deliverable + L".dll");
  AddFile(L"standin_oeminfo.dll", L"oeminfo.dll");
  SetCompany(company_);
  SetProduct(product_);
  MakeFolders(folder_ / L"x64");
  WriteIni(L"");
}

Installation::~Installation() {
  // Without a company these would name SOFTWARE and the roaming folder themselves.
  if (company_.empty()) return;
  RegDeleteTreeW(HKEY_CURRENT_USER, (L"SOFTWARE\\" + company_).c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, (L"SOFTWARE\\" + company_).c_str());
  for (int folder : {CSIDL_APPDATA, CSIDL_COMMON_APPDATA}) {
    wchar_t base[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, folder, nullptr, 0, base) == S_OK) RemoveTree(std::wstring(base) + L"\\" + company_);
  }
}

void Installation::ShipStartScreen() {
  AddFile(L"standin_startscreen.exe", L"ktstartscreen.exe");
  wchar_t common[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common);
  const std::wstring source = std::wstring(common) + L"\\" + company_ + L"\\" + productTitle() + L"\\ss20\\ktss_files";
  WriteTextFile(source + L"\\ini.xml", "<StartScreen><MainAppParams/></StartScreen>");
  WriteTextFile(source + L"\\ssini.xml", "<settings/>");
  WriteTextFile(source + L"\\last.version", "1");
}

std::wstring Installation::userDataDir() const {
  wchar_t appData[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
  return std::wstring(appData) + L"\\" + company_ + L"\\" + productTitle();
}

void Installation::AddFile(const std::wstring& builtName, const std::wstring& relativeTarget) {
  CopyFileTo(BinFolder() + L"\\" + builtName, folder_ / relativeTarget);
}

void Installation::RemoveFile(const std::wstring& relative) { DeleteFileW((folder_ / relative).c_str()); }

void Installation::WriteIni(const std::wstring& content, const std::wstring& name) {
  std::wstring withPlatform = content;
  if (content.find(L"[\\Configuration") == std::wstring::npos) {
    withPlatform += L"\r\n[\\Configuration]\r\nnPlat=sx64\r\n[\\Configuration\\nPlat\\x64]\r\nDir=sx64\r\n";
  }
  WriteUtf16File(folder_ / (name.empty() ? deliverable_ + L".ini" : name), withPlatform);
}

void Installation::SetStandin(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), (folder_ / L"standin.ini").c_str());
}

void Installation::SetCompany(const std::wstring& company) {
  company_ = company;
  SetStandin(L"oem", L"Company", company);
}

void Installation::SetProduct(const std::wstring& product) {
  product_ = product;
  SetStandin(L"oem", L"Product", product);
}

RunResult Installation::Run(const std::wstring& arguments, RunOptions options) {
  options.program = exe_;
  options.arguments = arguments;
  if (options.currentFolder.empty()) options.currentFolder = folder_.path();
  options.environment.try_emplace(L"STANDIN_DIR", folder_.path());
  return RunProgram(options);
}

Report Installation::Log() const { return Report::Read(folder_ / L"standin.log"); }

void ExpectPlantedCopy(const Installation& app, const RunResult& run, const std::wstring& plantedAs, bool loads) {
  Report log = app.Log();
  bool loaded = plantedAs == L"oeminfo.dll" ? log.Has("oem.attach") : log.Has("main.attach.instance");
  EXPECT_EQ(loaded, loads);
  if (loads) {
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(run.boxShown) << Narrow(run.boxText);
  } else {
    EXPECT_EQ(run.exitCode, 255u);
    EXPECT_EQ(run.boxText, kComponentsMissing);
  }
}

}  // namespace testing_support
