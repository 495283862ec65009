// The first start after an upgrade, for real: the task dialog under Xvfb,
// found by its title, read, and answered with one of its command links.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "installation.h"
#include "prompt_texts.h"

using testing_support::FileExists;
using testing_support::FindDialogOf;
using testing_support::FolderExists;
using testing_support::Installation;
using testing_support::ReadTextFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::WriteTextFile;

namespace {

const std::wstring& kInstruction = testing_support::kPromptInstruction;
const std::wstring& kContent = testing_support::kPromptContent;
const std::wstring& kKeepLink = testing_support::kPromptKeepLink;

std::wstring ResetLink(const std::wstring& folder) {
  return L"Reset custom settings to the default state:\n- backup copy of all custom settings will be saved in " +
         folder + L"\\Config folder in the file with .BAK extension;\n- backup copy of Tool Palettes will be saved in " +
         folder + L"\\ToolPalette folder.";
}

constexpr int kKeep = 6;
constexpr int kReset = 7;
constexpr UINT kClickButton = WM_USER + 102;  // TDM_CLICK_BUTTON

// What the test saw of the dialog before it chose.
struct SeenDialog {
  bool shown = false;
  std::wstring title;
  std::vector<std::pair<std::wstring, std::wstring>> children;  // class, text

  bool Has(const wchar_t* className, const std::wstring& text) const {
    for (const auto& [name, childText] : children) {
      if (name == className && childText == text) return true;
    }
    return false;
  }
};

// An installation just upgraded: the marker under its product key, two
// profiles, and a user data folder whose Config folder holds the settings.
class UpgradedInstallation : public ::testing::Test {
 protected:
  // The marker and the profiles under the product key (once the company is settled).
  void MarkUpgraded() {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, app_.productKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, L"JustUpgraded", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kOne), sizeof(kOne));
    for (const wchar_t* profile : {L"Profiles\\Office", L"Profiles\\Home"}) {
      HKEY sub = nullptr;
      RegCreateKeyExW(key, profile, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
      RegCloseKey(sub);
    }
    RegCloseKey(key);
  }
  void WriteSettings(const std::wstring& userDataDir) {
    MarkUpgraded();
    WriteTextFile(userDataDir + L"\\Config\\cfg.ini", "[x]\r\n");
    WriteTextFile(userDataDir + L"\\Config\\a.cfg", "alpha");
    WriteTextFile(userDataDir + L"\\Config\\b.cfg", "beta");
  }

  // Runs the launcher and answers the dialog with `button` (0: only looks).
  RunResult RunAndChoose(int button, SeenDialog& seen) {
    RunOptions options;
    options.poll = [&](DWORD processId) {
      HWND dialog = FindDialogOf(processId, L"");
      if (!dialog) return false;
      seen.shown = true;
      seen.title = testing_support::WindowText(dialog);
      seen.children = testing_support::ChildTexts(dialog);
      // Posted, not sent: the launcher is our debuggee and may be waiting on us.
      PostMessageW(dialog, kClickButton, button, 0);
      return true;
    };
    return app_.Run(L"", options);
  }

  std::wstring Registry(const std::wstring& subkey, const wchar_t* name) const {
    wchar_t value[300] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    std::wstring path = app_.productKey() + subkey;
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_ANY, nullptr, value, &bytes) != 0) return L"<absent>";
    return value;
  }
  void ExpectMarkerConsumed() const {
    EXPECT_EQ(Registry(L"", L"JustUpgraded"), L"<absent>");
    EXPECT_EQ(Registry(L"\\Profiles\\Office", L"JustUpgraded"), L"");
    EXPECT_EQ(Registry(L"\\Profiles\\Home", L"JustUpgraded"), L"");
  }

  static constexpr DWORD kOne = 1;
  Installation app_;
};

TEST_F(UpgradedInstallation, KeepShowsTheQuestionAndRecordsTheUserDataFolder) {
  std::wstring userDataDir = app_.userDataDir();
  WriteSettings(userDataDir);
  SeenDialog seen;
  RunResult run = RunAndChoose(kKeep, seen);
  ASSERT_FALSE(run.timedOut);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.title, app_.productTitle());
  EXPECT_TRUE(seen.Has(L"Static", kInstruction));
  EXPECT_TRUE(seen.Has(L"Static", kContent));
  // Wine keeps a command link's whole text as its window text; Windows shows
  // the first line as the link and the rest as its note.
  EXPECT_TRUE(seen.Has(L"Button", kKeepLink));
  EXPECT_TRUE(seen.Has(L"Button", ResetLink(userDataDir)));
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(app_.Log().Has("main.cmdline"));  // the start went on
  EXPECT_EQ(Registry(L"", L"UserDataDir"), userDataDir);
  EXPECT_FALSE(FolderExists(userDataDir + L"\\Config\\BackUpCfg01"));
  EXPECT_EQ(ReadTextFile(userDataDir + L"\\Config\\a.cfg"), "alpha");
  ExpectMarkerConsumed();
}

TEST_F(UpgradedInstallation, ResetMovesTheSettingsFilesIntoANewBackupFolder) {
  std::wstring userDataDir = app_.userDataDir();
  WriteSettings(userDataDir);
  testing_support::MakeFolders(userDataDir + L"\\Config\\BackUpCfg01");
  SeenDialog seen;
  RunResult run = RunAndChoose(kReset, seen);
  ASSERT_FALSE(run.timedOut);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(ReadTextFile(userDataDir + L"\\Config\\BackUpCfg02\\a.cfg"), "alpha");
  EXPECT_EQ(ReadTextFile(userDataDir + L"\\Config\\BackUpCfg02\\b.cfg"), "beta");
  EXPECT_FALSE(FileExists(userDataDir + L"\\Config\\a.cfg"));
  EXPECT_FALSE(FileExists(userDataDir + L"\\Config\\b.cfg"));
  EXPECT_TRUE(FileExists(userDataDir + L"\\Config\\cfg.ini"));
  ExpectMarkerConsumed();
}

TEST_F(UpgradedInstallation, ResetWithEveryBackupNumberTakenMovesNothing) {
  std::wstring userDataDir = app_.userDataDir();
  WriteSettings(userDataDir);
  const std::wstring config = userDataDir + L"\\Config";
  for (int n = 1; n <= 99; ++n) {
    wchar_t name[32];
    swprintf(name, 32, L"\\BackUpCfg%02d", n);
    testing_support::MakeFolders(config + name);
  }
  WriteTextFile(config + L"\\BackUpCfg99\\a.cfg", "an earlier backup");
  SeenDialog seen;
  RunResult run = RunAndChoose(kReset, seen);
  ASSERT_FALSE(run.timedOut);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(ReadTextFile(config + L"\\a.cfg"), "alpha");
  EXPECT_EQ(ReadTextFile(config + L"\\b.cfg"), "beta");
  EXPECT_EQ(ReadTextFile(config + L"\\BackUpCfg99\\a.cfg"), "an earlier backup");
  EXPECT_FALSE(FileExists(config + L"\\BackUpCfg99\\b.cfg"));
  ExpectMarkerConsumed();
}

TEST_F(UpgradedInstallation, WithoutTheSettingsFileNoQuestionIsAskedYetTheMarkerIsConsumed) {
  std::wstring userDataDir = app_.userDataDir();
  WriteTextFile(userDataDir + L"\\Config\\a.cfg", "alpha");
  testing_support::MakeFolders(userDataDir + L"\\Config\\cfg.ini");  // a folder is no settings file
  MarkUpgraded();
  SeenDialog seen;
  RunResult run = RunAndChoose(kReset, seen);
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(seen.shown);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(app_.Log().Has("main.cmdline"));
  EXPECT_EQ(ReadTextFile(userDataDir + L"\\Config\\a.cfg"), "alpha");
  ExpectMarkerConsumed();
}

TEST_F(UpgradedInstallation, ShowsTheTranslationsOfALoadedTranslationLibrary) {
  app_.AddFile(L"standin_csicore.dll", L"csicore.dll");
  app_.SetStandin(L"oem", L"LoadModule", L"csicore.dll");
  app_.SetStandin(L"csicore", L"Prefix", L"[fr]");
  std::wstring userDataDir = app_.userDataDir();
  WriteSettings(userDataDir);
  SeenDialog seen;
  RunResult run = RunAndChoose(kKeep, seen);
  ASSERT_FALSE(run.timedOut);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.title, app_.productTitle());  // never translated
  EXPECT_TRUE(seen.Has(L"Static", L"[fr]" + kInstruction));
  EXPECT_TRUE(seen.Has(L"Static", L"[fr]" + kContent));
  EXPECT_TRUE(seen.Has(L"Button", L"[fr]" + kKeepLink));
  EXPECT_TRUE(seen.Has(L"Button", L"[fr]" + ResetLink(userDataDir)));
  auto log = app_.Log();
  EXPECT_EQ(log.All("csicore.init"), std::vector<std::wstring>{app_ / L"velmar.wld"});
  EXPECT_EQ(log.All("csicore.translate").size(), 4u);
}

TEST_F(UpgradedInstallation, ALibraryWithoutSuppTranslateIsInitialisedAndTheStringTableShown) {
  app_.AddFile(L"standin_csicore_no_translate.dll", L"csicore.dll");
  app_.SetStandin(L"oem", L"LoadModule", L"csicore.dll");
  app_.SetStandin(L"csicore", L"Prefix", L"[fr]");
  std::wstring userDataDir = app_.userDataDir();
  WriteSettings(userDataDir);
  SeenDialog seen;
  RunResult run = RunAndChoose(kKeep, seen);
  ASSERT_FALSE(run.timedOut);
  ASSERT_TRUE(seen.shown);
  EXPECT_TRUE(seen.Has(L"Static", kInstruction));
  EXPECT_TRUE(seen.Has(L"Button", kKeepLink));
  EXPECT_TRUE(seen.Has(L"Button", ResetLink(userDataDir)));
  auto log = app_.Log();
  EXPECT_EQ(log.All("csicore.init"), std::vector<std::wstring>{app_ / L"velmar.wld"});
  EXPECT_FALSE(log.Has("csicore.translate"));
}

TEST_F(UpgradedInstallation, ALongUserDataFolderCutsTheResetTextAt519Characters) {
  // A company name long enough to make the user data folder 200 characters.
  std::wstring appData = app_.userDataDir();
  appData.resize(appData.size() - app_.company().size() - app_.productTitle().size() - 2);
  std::wstring company = app_.company();
  company.resize(200 - appData.size() - app_.productTitle().size() - 2, L'x');
  app_.SetCompany(company);
  std::wstring userDataDir = app_.userDataDir();
  ASSERT_EQ(userDataDir.size(), 200u);
  WriteSettings(userDataDir);
  SeenDialog seen;
  RunResult run = RunAndChoose(kKeep, seen);
  ASSERT_FALSE(run.timedOut);
  ASSERT_TRUE(seen.shown);
  std::wstring full = ResetLink(userDataDir);
  ASSERT_GT(full.size(), 519u);
  EXPECT_TRUE(seen.Has(L"Button", full.substr(0, 519)));
  EXPECT_EQ(Registry(L"", L"UserDataDir"), userDataDir);
}

}  // namespace
