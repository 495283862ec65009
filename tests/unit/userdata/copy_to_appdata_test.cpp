// The "\UserData\CopyToAppData" pass: entries of the launcher INI file
// mirrored from the launcher's folder into the user data folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "mirror_fixtures.h"
#include "temp_folder.h"
#include "userdata/copy_to_appdata.h"

using namespace mirror_fixtures;
using testing_support::FileExists;
using testing_support::MakeFolders;
using testing_support::ReadTextFile;
using testing_support::TempFolder;

namespace {

struct Installation {
  TempFolder temp{L"copy"};
  std::wstring moduleDir = temp / L"inst";
  std::wstring userDataDir = temp / L"user";
  std::wstring ini = moduleDir + L"\\app.ini";
  Installation() {
    MakeFolders(moduleDir);
    MakeFolders(userDataDir);
  }
  void Ship(const std::wstring& relative, const std::string& content) { PutFile(moduleDir + L"\\" + relative, content); }
  std::wstring User(const std::wstring& relative) const { return userDataDir + L"\\" + relative; }
  void Run(bool removeMode, const std::wstring& userData) const {
    RunCopyToAppData(ini.c_str(), moduleDir.c_str(), userData.c_str(), removeMode);
  }
};

TEST(RunCopyToAppData, MirrorsEveryEntryIntoTheUserDataFolderOrItsNamedSubfolder) {
  Installation app;
  testing_support::WriteUtf16File(app.ini,
                                  L"[\\UserData\\CopyToAppData]\r\n"
                                  L"Defaults\r\n"          // into the user data folder itself
                                  L"Extra\\More=\r\n"      // an empty value: the same
                                  L"Templates=Templates\r\n"
                                  L"Palettes=Tools\\Palettes\r\n"  // its target folder is missing
                                  L"Absent\r\n"            // no such source folder
                                  L"@=Hidden\r\n");
  app.Ship(L"Defaults\\a.txt", "a");
  app.Ship(L"Defaults\\sub\\b.txt", "b");
  app.Ship(L"Extra\\More\\m.txt", "m");
  app.Ship(L"Templates\\t.txt", "t");
  app.Ship(L"Palettes\\p.txt", "p");
  app.Ship(L"@\\hidden.txt", "h");
  app.Ship(L"Hidden\\hidden.txt", "h");
  MakeFolders(app.User(L"Templates"));

  app.Run(false, app.userDataDir);

  EXPECT_EQ(Tree(app.userDataDir),
            (Entries{L"Templates\\", L"Templates\\t.txt", L"a.txt", L"m.txt", L"sub\\", L"sub\\b.txt"}));
}

TEST(RunCopyToAppData, RemoveModeTakesBackUnchangedCopiesOnly) {
  Installation app;
  testing_support::WriteUtf16File(app.ini, L"[\\UserData\\CopyToAppData]\r\nDefaults\r\nTemplates=Templates\r\n");
  app.Ship(L"Defaults\\a.txt", "a");
  app.Ship(L"Defaults\\sub\\b.txt", "b");
  app.Ship(L"Defaults\\sub\\c.txt", "c");
  app.Ship(L"Templates\\t.txt", "t");
  MakeFolders(app.User(L"Templates"));
  app.Run(false, app.userDataDir);
  PutFile(app.User(L"sub\\c.txt"), "the user's own", kShipped + 1);

  app.Run(true, app.userDataDir);

  // An entry's own target folder stays, even when nothing is left in it.
  EXPECT_EQ(Tree(app.userDataDir), (Entries{L"Templates\\", L"sub\\", L"sub\\c.txt"}));
  EXPECT_EQ(ReadTextFile(app.User(L"sub\\c.txt")), "the user's own");
}

TEST(RunCopyToAppData, WithoutAUserDataFolderNothingReachesTheRootOfTheDrive) {
  Installation app;
  const std::wstring unique = L"starter_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  testing_support::WriteUtf16File(app.ini, L"[\\UserData\\CopyToAppData]\r\nDefaults\r\n");
  app.Ship(L"Defaults\\" + unique, "shipped");
  // An empty prefix would make "\<name>": the root of the current folder's drive.
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(app.temp.path().c_str()));
  const std::wstring atRoot = app.temp.path().substr(0, 3) + unique;

  app.Run(false, L"");
  EXPECT_FALSE(FileExists(atRoot));

  testing_support::CopyFileTo(app.moduleDir + L"\\Defaults\\" + unique, atRoot);  // the same file
  app.Run(true, L"");
  EXPECT_TRUE(FileExists(atRoot));

  DeleteFileW(atRoot.c_str());
  SetCurrentDirectoryW(previous);
}

}  // namespace
