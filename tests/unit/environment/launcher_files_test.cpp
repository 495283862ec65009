// Where the launcher INI file is and what the two libraries are called.
#include <gtest/gtest.h>

#include <string>

#include "environment/launcher_files.h"
#include "temp_folder.h"

using testing_support::TempFolder;

namespace {

struct Located {
  std::wstring mainDllName, oemLibraryPath, iniPath;
};

Located Locate(const std::wstring& modulePath, const wchar_t* iniName, const wchar_t* mainDllName = L"*") {
  BuiltinTexts builtins{iniName, mainDllName, L"oeminfo.dll", L"%2"};
  wchar_t mainDll[260], oem[260], ini[260];
  LocateLauncherFilesAt(modulePath.c_str(), builtins, mainDll, oem, ini);
  return {mainDll, oem, ini};
}

TEST(LocateLauncherFiles, TheBuiltInIniNameCountsOnlyWhenSuchANonEmptyFileExists) {
  struct Case {
    const char* name;
    const wchar_t* iniName;
    const char* fileContent;  // null: no such file; "<dir>": a folder of that name
    const wchar_t* expectedIni;
  } cases[] = {
      {"present and not empty", L"x.ini", "[Starter]\r\n", L"x.ini"},
      {"empty file", L"x.ini", "", L"launcher.ini"},
      {"missing", L"x.ini", nullptr, L"launcher.ini"},
      {"a folder of that name", L"x.ini", "<dir>", L"launcher.ini"},
      {"in a subfolder", L"cfg\\x.ini", "[Starter]\r\n", L"cfg\\x.ini"},
      {"star alone", L"*", nullptr, L"launcher.ini"},
      // A name beginning with "*" is never looked for, even when it could be.
      {"star first", L"*x.ini", nullptr, L"launcher.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.fileContent && std::string(c.fileContent) == "<dir>") {
      testing_support::MakeFolders(folder / c.iniName);
    } else if (c.fileContent) {
      testing_support::WriteTextFile(folder / c.iniName, c.fileContent);
    }
    Located located = Locate(folder / L"launcher.exe", c.iniName);
    EXPECT_EQ(located.iniPath, folder / c.expectedIni);
  }
}

TEST(LocateLauncherFiles, DerivedNamesReplaceTheExtensionOfTheExecutableName) {
  struct Case {
    const wchar_t* modulePath;
    const wchar_t* builtinMainDll;
    const wchar_t* expectedMainDll;
    const wchar_t* expectedIni;
  } cases[] = {
      {L"C:\\App\\launcher.exe", L"*", L"launcher.dll", L"C:\\App\\launcher.ini"},
      {L"C:\\App\\my.tool.exe", L"*", L"my.tool.dll", L"C:\\App\\my.tool.ini"},  // the last "." decides
      {L"C:\\launcher.exe", L"*", L"launcher.dll", L"C:\\launcher.ini"},
      // Without a "." in the executable's name the extension is added; a dot
      // in a folder's name plays no part.
      {L"C:\\my.app\\launcher", L"*", L"launcher.dll", L"C:\\my.app\\launcher.ini"},
      {L"C:\\App\\launcher.exe", L"*x.dll", L"*x.dll", L"C:\\App\\launcher.ini"},  // only exactly "*" is derived
      {L"C:\\App\\launcher.exe", L"orsina_app.dll", L"orsina_app.dll", L"C:\\App\\launcher.ini"},
  };
  for (const auto& c : cases) {
    Located located = Locate(c.modulePath, L"*", c.builtinMainDll);
    EXPECT_EQ(located.mainDllName, c.expectedMainDll) << c.modulePath;
    EXPECT_EQ(located.iniPath, c.expectedIni) << c.modulePath;
    EXPECT_EQ(located.oemLibraryPath, L"oeminfo.dll");
  }
}

TEST(LocateLauncherFiles, ADerivedIniPathThatDoesNotFitIsLeftEmptyRatherThanCut) {
  // 259 characters: the longest module path there is. "ini" is longer than "e".
  std::wstring modulePath = L"C:\\" + std::wstring(254, L'a') + L".e";
  ASSERT_EQ(modulePath.size(), 259u);
  Located located = Locate(modulePath, L"*");
  EXPECT_EQ(located.iniPath, L"");
  EXPECT_EQ(located.mainDllName, std::wstring(254, L'a') + L".dll");
}

TEST(LocateLauncherFiles, ALauncherPathThatDoesNotFitGivesNoIniPath) {
  // The folder fits and holds the built-in INI file; the whole path does not.
  TempFolder folder;
  std::wstring deep = folder / std::wstring(230 - folder.path().size(), L'd');
  testing_support::MakeFolders(deep);
  testing_support::WriteTextFile(deep + L"\\x.ini", "[Starter]\r\n");
  std::wstring modulePath = deep + L"\\" + std::wstring(40, L'n') + L".exe";
  ASSERT_GE(modulePath.size(), 260u);
  for (const wchar_t* iniName : {L"x.ini", L"*"}) {
    Located located = Locate(modulePath, iniName);
    EXPECT_EQ(located.iniPath, L"") << testing_support::Narrow(iniName);
    // The name alone is whole: the main DLL can still be found by it elsewhere.
    EXPECT_EQ(located.mainDllName, std::wstring(40, L'n') + L".dll");
  }
  Located unread = Locate(L"", L"x.ini");
  EXPECT_EQ(unread.iniPath, L"");
  EXPECT_EQ(unread.mainDllName, L"");
}

TEST(LocateLauncherFiles, TheRealExecutableGivesItsOwnFolder) {
  wchar_t mainDll[260], oem[260], ini[260];
  BuiltinTexts builtins{L"*", L"*", L"oeminfo.dll", L"%2"};
  LocateLauncherFiles(nullptr, builtins, mainDll, oem, ini);
  std::wstring expected = testing_support::BinFolder() + L"\\unit_environment.ini";
  EXPECT_EQ(std::wstring(ini), expected);
  EXPECT_STREQ(mainDll, L"unit_environment.dll");
}

}  // namespace
