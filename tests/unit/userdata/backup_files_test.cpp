#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "userdata/backup_files.h"

using testing_support::FileExists;
using testing_support::FolderExists;
using testing_support::MakeFolders;
using testing_support::ReadTextFile;
using testing_support::TempFolder;
using testing_support::WriteTextFile;

namespace {

std::vector<std::wstring> Entries(const std::wstring& folder) { return testing_support::FolderEntries(folder); }

using Names = std::vector<std::wstring>;

// A Config folder as the upgrade prompt finds it: two settings files and the user settings file.
class SettingsFolder : public ::testing::Test {
 protected:
  SettingsFolder() {
    WriteTextFile(config_ / L"a.cfg", "alpha");
    WriteTextFile(config_ / L"b.cfg", "beta");
    WriteTextFile(config_ / L"cfg.ini", "[x]\r\n");
  }
  std::wstring Path(const std::wstring& relative) const { return config_ / relative; }
  int BackUp(const wchar_t* given = nullptr, int deleteAfterCopy = 1) {
    return BackUpFiles(config_.path().c_str(), L"*.cfg", given, deleteAfterCopy);
  }

  TempFolder config_{L"cfg"};
};

TEST_F(SettingsFolder, MovesTheSettingsFilesIntoBackUpCfg01) {
  EXPECT_EQ(BackUp(), 1);
  EXPECT_EQ(Entries(config_.path()), (Names{L"BackUpCfg01", L"cfg.ini"}));
  EXPECT_EQ(Entries(Path(L"BackUpCfg01")), (Names{L"a.cfg", L"b.cfg"}));
  EXPECT_EQ(ReadTextFile(Path(L"BackUpCfg01\\a.cfg")), "alpha");
  EXPECT_EQ(ReadTextFile(Path(L"BackUpCfg01\\b.cfg")), "beta");
}

TEST_F(SettingsFolder, TakesTheFirstNumberThatCanBeCreated) {
  struct Case {
    const char* name;
    int foldersTaken;      // BackUpCfg01 .. this one exist as folders
    bool nextTakenAsFile;  // and the next number exists as a file
    const wchar_t* expected;
  } cases[] = {
      {"01 is a folder", 1, false, L"BackUpCfg02"},
      {"01 is a file", 0, true, L"BackUpCfg02"},
      {"01 to 09 taken", 8, true, L"BackUpCfg10"},
      {"01 to 98 taken", 98, false, L"BackUpCfg99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder config(L"cfg");
    WriteTextFile(config / L"a.cfg", "alpha");
    wchar_t name[32];
    for (int n = 1; n <= c.foldersTaken; ++n) {
      swprintf(name, 32, L"BackUpCfg%02d", n);
      MakeFolders(config / name);
    }
    swprintf(name, 32, L"BackUpCfg%02d", c.foldersTaken + 1);
    if (c.nextTakenAsFile) WriteTextFile(config / name, "a file");
    EXPECT_EQ(BackUpFiles(config.path().c_str(), L"*.cfg", nullptr, 1), 1);
    EXPECT_EQ(ReadTextFile(config / c.expected + L"\\a.cfg"), "alpha");
    EXPECT_FALSE(FileExists(config / L"a.cfg"));
  }
}

TEST(BackUpFiles, WithNoNewNumberedFolderNothingIsCopiedOrMoved) {
  struct Case {
    const char* name;
    bool lastIsFile;  // BackUpCfg99 is a file rather than a folder
  } cases[] = {
      {"01 to 99 taken", false},
      {"01 to 98 taken, 99 a file", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder config(L"cfg");
    WriteTextFile(config / L"a.cfg", "alpha");
    WriteTextFile(config / L"b.cfg", "beta");
    for (int n = 1; n <= 98; ++n) {
      wchar_t name[32];
      swprintf(name, 32, L"BackUpCfg%02d", n);
      MakeFolders(config / name);
    }
    if (c.lastIsFile) {
      WriteTextFile(config / L"BackUpCfg99", "a file");
    } else {
      WriteTextFile(config / L"BackUpCfg99\\a.cfg", "an earlier backup");
    }

    EXPECT_EQ(BackUpFiles(config.path().c_str(), L"*.cfg", nullptr, 1), 0);

    EXPECT_EQ(ReadTextFile(config / L"a.cfg"), "alpha");
    EXPECT_EQ(ReadTextFile(config / L"b.cfg"), "beta");
    if (!c.lastIsFile) {
      EXPECT_EQ(Entries(config / L"BackUpCfg99"), (Names{L"a.cfg"}));
      EXPECT_EQ(ReadTextFile(config / L"BackUpCfg99\\a.cfg"), "an earlier backup");
    }
    EXPECT_FALSE(FolderExists(config / L"BackUpCfg100"));
  }
}

TEST_F(SettingsFolder, KeepsEverySourceWhoseCopyFails) {
  // A target that is a folder of the file's name: that copy fails, the other goes through.
  TempFolder given(L"bak");
  MakeFolders(given / L"a.cfg");
  EXPECT_EQ(BackUp(given.path().c_str()), 1);
  EXPECT_EQ(ReadTextFile(Path(L"a.cfg")), "alpha");
  EXPECT_FALSE(FileExists(Path(L"b.cfg")));
  EXPECT_EQ(ReadTextFile(given / L"b.cfg"), "beta");
}

TEST_F(SettingsFolder, PassesOverFoldersThatMatchThePattern) {
  MakeFolders(Path(L"old.cfg"));
  WriteTextFile(Path(L"old.cfg\\inner.cfg"), "inner");
  EXPECT_EQ(BackUp(), 1);
  EXPECT_EQ(Entries(Path(L"BackUpCfg01")), (Names{L"a.cfg", L"b.cfg"}));
  EXPECT_EQ(Entries(Path(L"old.cfg")), (Names{L"inner.cfg"}));
}

TEST_F(SettingsFolder, WithoutTheDeleteFlagCopiesAndLeavesTheSources) {
  EXPECT_EQ(BackUp(nullptr, 0), 1);
  EXPECT_EQ(Entries(config_.path()), (Names{L"BackUpCfg01", L"a.cfg", L"b.cfg", L"cfg.ini"}));
  EXPECT_EQ(Entries(Path(L"BackUpCfg01")), (Names{L"a.cfg", L"b.cfg"}));
}

// An earlier backup of the same name is never written over: that settings
// file stays where it is.
TEST_F(SettingsFolder, UsesAGivenBackupFolderAsItIsAndNeverCreatesIt) {
  TempFolder given(L"bak");
  WriteTextFile(given / L"a.cfg", "older");
  EXPECT_EQ(BackUp(given.path().c_str()), 1);
  EXPECT_EQ(Entries(given.path()), (Names{L"a.cfg", L"b.cfg"}));
  EXPECT_EQ(ReadTextFile(given / L"a.cfg"), "older");
  EXPECT_EQ(ReadTextFile(given / L"b.cfg"), "beta");
  EXPECT_EQ(Entries(config_.path()), (Names{L"a.cfg", L"cfg.ini"}));
  EXPECT_EQ(ReadTextFile(Path(L"a.cfg")), "alpha");

  WriteTextFile(Path(L"c.cfg"), "gamma");
  std::wstring missing = given / L"missing";
  EXPECT_EQ(BackUp(missing.c_str()), 1);
  EXPECT_FALSE(FolderExists(missing));
  EXPECT_EQ(ReadTextFile(Path(L"c.cfg")), "gamma");
}

TEST_F(SettingsFolder, AnEmptyGivenFolderMeansANewNumberedOne) {
  EXPECT_EQ(BackUp(L""), 1);
  EXPECT_EQ(Entries(Path(L"BackUpCfg01")), (Names{L"a.cfg", L"b.cfg"}));
}

TEST(BackUpFiles, NoMatchReturnsZeroAndLeavesAnEmptyNumberedFolder) {
  TempFolder config(L"cfg");
  WriteTextFile(config / L"cfg.ini", "[x]\r\n");
  EXPECT_EQ(BackUpFiles(config.path().c_str(), L"*.cfg", nullptr, 1), 0);
  EXPECT_EQ(Entries(config.path()), (Names{L"BackUpCfg01", L"cfg.ini"}));
  EXPECT_TRUE(Entries(config / L"BackUpCfg01").empty());
}

TEST(BackUpFiles, AFileWhoseBackupPathWouldNotFitStaysInPlace) {
  // The folder leaves room for the long name beside it (259 characters) but
  // not inside BackUpCfg01 (12 more): that file must neither move nor be
  // copied under a shortened name.
  TempFolder base(L"long");
  std::wstring config = base / std::wstring(200 - base.path().size() - 1, L'c');
  ASSERT_EQ(config.size(), 200u);
  std::wstring longName = std::wstring(254 - config.size(), L'n') + L".cfg";
  ASSERT_EQ(config.size() + 1 + longName.size(), 259u);
  WriteTextFile(config + L"\\" + longName, "long");
  WriteTextFile(config + L"\\a.cfg", "alpha");
  EXPECT_EQ(BackUpFiles(config.c_str(), L"*.cfg", nullptr, 1), 1);
  EXPECT_EQ(ReadTextFile(config + L"\\" + longName), "long");
  EXPECT_EQ(Entries(config + L"\\BackUpCfg01"), (Names{L"a.cfg"}));
  EXPECT_FALSE(FileExists(config + L"\\a.cfg"));
}

}  // namespace
