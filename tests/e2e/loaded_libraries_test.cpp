// Which system libraries a start maps: a library that serves one feature only
// (comctl32 for the upgrade prompt, ole32 and oleaut32 for the start screen's
// parameter file) is loaded when that feature runs, never at every start.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../unit/startscreen/start_screen_fixtures.h"
#include "installation.h"

using namespace testing_support;

namespace {

constexpr wchar_t kOnDemandLibraries[] = L"comctl32.dll;ole32.dll;oleaut32.dll";

// The shipped start screen files under the installation's common data folder,
// so that a start writes the start screen's parameter file; removed afterwards.
class ShippedStartScreenFiles {
 public:
  explicit ShippedStartScreenFiles(const Installation& app) {
    wchar_t commonAppData[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, commonAppData);
    companyFolder_ = std::wstring(commonAppData) + L"\\" + app.company();
    std::wstring source = companyFolder_ + L"\\" + app.productTitle() + L"\\ss20\\ktss_files";
    WriteTextFile(source + L"\\ini.xml", startscreen_test::kComplete);
    WriteTextFile(source + L"\\ssini.xml", "<settings/>");
  }
  ~ShippedStartScreenFiles() { RemoveTree(companyFolder_); }

 private:
  std::wstring companyFolder_;
};

struct StartCase {
  const char* name;
  bool startScreenShipped;
  const wchar_t* comctl32;
  const wchar_t* ole32;
  const wchar_t* oleaut32;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class LoadedLibraries : public ::testing::TestWithParam<StartCase> {};

TEST_P(LoadedLibraries, ANormalStartMapsOnlyWhatItsFeaturesUse) {
  const StartCase& c = GetParam();
  Installation app;
  app.SetStandin(L"main", L"CheckLoaded", kOnDemandLibraries);
  std::optional<ShippedStartScreenFiles> shipped;
  if (c.startScreenShipped) shipped.emplace(app);
  for (int start = 0; start < 2; ++start) {  // a first start, then a warm one
    DeleteFileW((app / L"standin.log").c_str());
    RunResult run = app.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u);
    Report log = app.Log();
    EXPECT_EQ(log.Get("main.loaded.comctl32.dll"), c.comctl32) << start;
    EXPECT_EQ(log.Get("main.loaded.ole32.dll"), c.ole32) << start;
    EXPECT_EQ(log.Get("main.loaded.oleaut32.dll"), c.oleaut32) << start;
  }
  if (c.startScreenShipped) {
    // The parameter file was written, so COM did run.
    std::wstring parameterFile = app.userDataDir() + L"\\ss20\\profiles\\$$Default$$\\ini.xml";
    EXPECT_EQ(startscreen_test::TextAt(parameterFile, L"MainAppParams/Name"), app.productTitle());
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, LoadedLibraries,
                         ::testing::Values(StartCase{"WithoutStartScreen", false, L"no", L"no", L"no"},
                                           StartCase{"WithStartScreen", true, L"no", L"yes", L"yes"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Full paths of the modules another process has loaded whose file name is `name`.
std::vector<std::wstring> LoadedModulePaths(DWORD processId, const std::wstring& name) {
  std::vector<std::wstring> paths;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!process) return paths;
  HMODULE modules[512];
  DWORD bytes = 0;
  if (K32EnumProcessModules(process, modules, sizeof(modules), &bytes)) {
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
      wchar_t path[MAX_PATH] = {};
      if (!K32GetModuleFileNameExW(process, modules[i], path, MAX_PATH)) continue;
      const wchar_t* file = wcsrchr(path, L'\\');
      if (_wcsicmp(file ? file + 1 : path, name.c_str()) == 0) paths.push_back(path);
    }
  }
  CloseHandle(process);
  return paths;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = towlower(c);
  return text;
}

// The upgrade prompt's dialog comes from the common controls version 6 that
// the manifest asks for (its assembly folder), loaded when the prompt shows.
TEST(LoadedLibrariesPrompt, TheUpgradePromptUsesCommonControlsVersion6) {
  Installation app;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, app.productKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  RegSetValueExW(key, L"JustUpgraded", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegCloseKey(key);
  WriteTextFile(app.userDataDir() + L"\\Config\\cfg.ini", "[x]\r\n");

  bool shown = false;
  std::vector<std::wstring> whileShown;
  RunOptions options;
  options.poll = [&](DWORD processId) {
    HWND dialog = FindDialogOf(processId, app.productTitle());
    if (!dialog) return false;
    shown = true;
    whileShown = LoadedModulePaths(processId, L"comctl32.dll");
    PostMessageW(dialog, WM_USER + 102 /* TDM_CLICK_BUTTON */, IDYES, 0);
    return true;
  };
  RunResult run = app.Run(L"", options);
  ASSERT_FALSE(run.timedOut);
  ASSERT_TRUE(shown);
  EXPECT_EQ(run.exitCode, 0u);
  ASSERT_EQ(whileShown.size(), 1u);
  // Windows: ...\WinSxS\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.<build>...\comctl32.dll;
  // Wine keeps the same folder name pattern under C:\windows\winsxs.
  std::wstring path = Lower(whileShown[0]);
  EXPECT_NE(path.find(L"\\winsxs\\"), std::wstring::npos) << whileShown[0];
  EXPECT_NE(path.find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos) << whileShown[0];
  // Not checked: whether comctl32 is unmapped after the dialog. The launcher
  // releases its reference, but under Wine the library stays mapped once the
  // dialog's window classes were registered through it.
}

}  // namespace
