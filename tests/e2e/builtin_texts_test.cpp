// The deliverables' built-in texts: never in plain form in the executable,
// checked before the entry point, and deciding the files a start uses.
#include <gtest/gtest.h>

#include <string>

#include "installation.h"

using testing_support::Installation;
using testing_support::RunResult;

namespace {

std::string Utf16Bytes(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

bool HoldsText(const std::string& bytes, const std::wstring& text) {
  return bytes.find(testing_support::Narrow(text)) != std::string::npos ||
         bytes.find(Utf16Bytes(text)) != std::string::npos;
}

TEST(BuiltinTexts, ThePlainTextsAppearNowhereInTheExecutables) {
  struct Case {
    const wchar_t* deliverable;
    std::vector<std::wstring> texts;
  } cases[] = {
      {L"velmar", {L"velmar.ini", L"oeminfo.dll", L"%2;%2\\%5;%1\\Common"}},
      {L"orsina", {L"orsina_app.dll", L"oeminfo.dll", L"%2\\%5;%2;%1\\Shared"}},
  };
  for (const auto& c : cases) {
    std::string bytes = testing_support::ReadTextFile(testing_support::BinFolder() + L"\\" + c.deliverable + L".exe");
    ASSERT_GT(bytes.size(), 10000u) << testing_support::Narrow(c.deliverable);
    // The search finds texts the executable does hold, in either form.
    ASSERT_TRUE(HoldsText(bytes, L"RunAppW"));
    ASSERT_TRUE(HoldsText(bytes, L"_CSIniFileName_:"));
    for (const auto& text : c.texts) {
      EXPECT_FALSE(bytes.find(testing_support::Narrow(text)) != std::string::npos) << testing_support::Narrow(text);
      EXPECT_FALSE(bytes.find(Utf16Bytes(text)) != std::string::npos) << testing_support::Narrow(text) << " (UTF-16)";
    }
  }
}

TEST(BuiltinTexts, ACorruptBlockEndsTheProcessBeforeTheEntryPoint) {
  Installation app(L"corrupt_block");
  RunResult run = app.Run(L"-p x");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 255u);
  EXPECT_FALSE(run.boxShown);
  EXPECT_EQ(run.standardOutput, "");
  // Nothing was loaded: neither the OEM information library nor the main DLL.
  EXPECT_TRUE(app.Log().lines().empty());
}

std::wstring IniPathHandedOn(const Installation& app) {
  std::wstring line = app.Log().Get("main.cmdline");
  const std::wstring marker = L"/_CSIniFileName_:\"";
  size_t at = line.find(marker);
  if (at == std::wstring::npos) return L"<no ini path in " + line + L">";
  at += marker.size();
  return line.substr(at, line.find(L'"', at) - at);
}

TEST(BuiltinTexts, EachDeliverableFindsItsIniFileAndMainDllByItsOwnTexts) {
  struct Case {
    const char* name;
    const wchar_t* deliverable;
    const wchar_t* exeName;
    const wchar_t* mainDll;       // installed under this name
    const wchar_t* builtinIni;    // written non-empty, or empty when "" follows
    bool builtinIniEmpty;
    const wchar_t* expectedIni;
  } cases[] = {
      {"velmar", L"velmar", L"velmar.exe", L"velmar.dll", L"velmar.ini", false, L"velmar.ini"},
      {"velmar renamed", L"velmar", L"my.tool.exe", L"my.tool.dll", L"velmar.ini", false, L"velmar.ini"},
      {"velmar renamed, empty built-in INI", L"velmar", L"my.tool.exe", L"my.tool.dll", L"velmar.ini", true,
       L"my.tool.ini"},
      {"orsina", L"orsina", L"orsina.exe", L"orsina_app.dll", nullptr, false, L"orsina.ini"},
      {"orsina renamed", L"orsina", L"other.exe", L"orsina_app.dll", nullptr, false, L"other.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation app(c.deliverable, c.exeName);
    app.AddFile(L"standin_main.dll", c.mainDll);
    const std::wstring settings = L"[Starter]\r\nPath=%2\r\n";
    if (c.builtinIni && c.builtinIniEmpty) testing_support::WriteTextFile(app / c.builtinIni, "");
    if (c.builtinIni && !c.builtinIniEmpty) app.WriteIni(settings, c.builtinIni);
    // The name derived from the executable is there as well: it must not win
    // over a usable built-in one.
    std::wstring derived = std::wstring(c.exeName).substr(0, std::wstring(c.exeName).rfind(L'.')) + L".ini";
    if (derived != (c.builtinIni ? c.builtinIni : L"")) app.WriteIni(settings, derived);
    RunResult run = app.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_FALSE(run.boxShown) << run.boxText;
    EXPECT_EQ(IniPathHandedOn(app), app / c.expectedIni);
    EXPECT_EQ(app.Log().Get("main.return"), L"0");
  }
}

}  // namespace
