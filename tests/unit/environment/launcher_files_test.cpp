// Where the launcher INI file is and what the two libraries are called.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment/launcher_files.h"
#include "temp_folder.h"
#include "trace_capture.h"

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

namespace {

using testing_support::HasLine;
using testing_support::Narrow;

TEST(LocateLauncherFiles, TheTraceNamesTheIniFileWhyItWasChosenAndHowItIsEncoded) {
  struct Case {
    const char* name;
    const wchar_t* iniName;
    const char* fileContent;  // null: no such file; "<dir>": a folder of that name
    bool utf16;               // the content written as UTF-16 with a byte order mark
    const wchar_t* expectedIni;
    std::string expectedWhy;
    std::string expectedEncoding;
    unsigned expectedProblems;
  } cases[] = {
      {"built-in name, UTF-16", L"x.ini", "[Starter]\r\n", true, L"x.ini",
       "the built-in name x.ini, found and not empty",
       "exists; UTF-16 with a byte order mark", 0},
      {"built-in name, ASCII", L"x.ini", "[Starter]\r\n", false, L"x.ini",
       "the built-in name x.ini, found and not empty", "exists; ASCII", 0},
      {"built-in name, UTF-8", L"x.ini", "[Starter]\r\n%4=Pr\xC3\xA4sentation\r\n", false, L"x.ini",
       "the built-in name x.ini, found and not empty",
       "exists; UTF-8 with non-ASCII characters: the system reads them in its 8-bit code page, wrongly; save it as "
       "UTF-16 with a byte order mark",
       1},
      {"built-in file empty", L"x.ini", "", false, L"launcher.ini",
       "derived from the launcher's name: the file of the built-in name beside the launcher is empty",
       "missing: every setting reads as not set", 0},
      {"built-in name is a folder", L"x.ini", "<dir>", false, L"launcher.ini",
       "derived from the launcher's name: the built-in name beside the launcher is a folder",
       "missing: every setting reads as not set", 0},
      {"built-in name missing", L"x.ini", nullptr, false, L"launcher.ini",
       "derived from the launcher's name: no file of the built-in name beside the launcher",
       "missing: every setting reads as not set", 0},
      {"star", L"*", nullptr, false, L"launcher.ini",
       "derived from the launcher's name: the built-in name begins with \"*\"",
       "missing: every setting reads as not set",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.fileContent && std::string(c.fileContent) == "<dir>") {
      testing_support::MakeFolders(folder / c.iniName);
    } else if (c.fileContent && c.utf16) {
      testing_support::WriteUtf16File(folder / c.iniName, testing_support::Widen(c.fileContent));
    } else if (c.fileContent) {
      testing_support::WriteTextFile(folder / c.iniName, c.fileContent);
    }
    testing_support::TraceCapture capture;
    Located located = Locate(folder / L"launcher.exe", c.iniName);
    std::string log = capture.FinishText();
    const std::string ini = Narrow(folder / c.expectedIni);
    EXPECT_EQ(located.iniPath, folder / c.expectedIni);
    EXPECT_TRUE(HasLine(log, "INI file: " + ini + " (" + c.expectedWhy + ")")) << log;
    EXPECT_TRUE(HasLine(log, "INI file " + ini + ": " + c.expectedEncoding)) << log;
    EXPECT_TRUE(HasLine(log, "main DLL name: launcher.dll (derived from the launcher's name: the built-in name is "
                             "\"*\")"))
        << log;
    EXPECT_TRUE(HasLine(log, "built-in texts: INI name " + Narrow(c.iniName) +
                             ", main DLL name *, OEM library name oeminfo.dll, search-path template %2"))
        << log;
    EXPECT_EQ(capture.problems(), c.expectedProblems) << log;
  }
}

TEST(LocateLauncherFiles, TheTraceSaysWhyThereIsNoIniFile) {
  std::wstring tooLong = L"C:\\" + std::wstring(300, L'a') + L"\\launcher.exe";
  std::wstring derivedTooLong = L"C:\\" + std::wstring(254, L'a') + L".e";
  struct Case {
    std::wstring modulePath;
    std::vector<std::string> expectedLines;
    unsigned expectedProblems;
  } cases[] = {
      {tooLong,
       {"launcher path: " + Narrow(tooLong) + ": " + std::to_string(tooLong.size()) +
            " characters, longer than 259: no INI file and no search path",
        "INI file: none (no whole launcher path): every setting reads as not set"},
       1},
      // Nor is there a name to derive the main DLL's from.
      {L"",
       {"launcher path: cannot be read: no INI file and no search path",
        "main DLL name: none: the built-in name is \"*\" and the launcher's name cannot be read whole"},
       2},
      {derivedTooLong,
       {"INI file: none: the name derived from the launcher's path would be longer than 259 characters: every setting "
        "reads as not set"},
       1},
  };
  for (const auto& c : cases) {
    testing_support::TraceCapture capture;
    Locate(c.modulePath, L"*");
    std::string log = capture.FinishText();
    for (const auto& line : c.expectedLines) EXPECT_TRUE(HasLine(log, line)) << line << "\n" << log;
    EXPECT_EQ(capture.problems(), c.expectedProblems) << log;
  }
}

}  // namespace
