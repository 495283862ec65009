// The launcher's lookups along its search path seen from outside: empty and
// relative entries never bring in a copy planted in the current folder or
// below it, the current folder named by its full path (%3) still counts, the
// search path is published as composed, and a module found without an
// extension is loaded exactly.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "installation.h"

using testing_support::BinFolder;
using testing_support::CopyFileTo;
using testing_support::ExpectPlantedCopy;
using testing_support::Installation;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempFolder;

namespace {

// Runs `app` from `current`, a folder of its own.
RunResult RunFrom(Installation& app, const TempFolder& current, const std::wstring& arguments = L"") {
  RunOptions options;
  options.currentFolder = current.path();
  return app.Run(arguments, options);
}

struct PlantedLibrary {
  const char* name;
  const wchar_t* planted;    // built file, planted below the current folder
  const wchar_t* plantedAs;  // and removed from the installation
  const wchar_t* plantedIn;  // "" for the current folder itself, else its subfolder
  const wchar_t* starter;    // lines of section Starter
  bool plantedLoads;
};

TEST(SearchPathLookup, TheLibrariesAreNeverTakenFromTheCurrentFolderThroughEmptyOrRelativeEntries) {
  const PlantedLibrary cases[] = {
      {"main DLL, empty entry first", L"standin_main.dll", L"velmar.dll", L"", L"Path=;%2", false},
      {"main DLL, empty entry between", L"standin_main.dll", L"velmar.dll", L"", L"Path=%2;;%1\\Common", false},
      {"main DLL, trailing ;", L"standin_main.dll", L"velmar.dll", L"", L"Path=%2;", false},
      {"main DLL, relative entry", L"standin_main.dll", L"velmar.dll", L"bin", L"Path=bin;%2", false},
      // PathPrefix with an insert that is not set: the search path begins with ";".
      {"OEM library, empty %4 at the start", L"standin_oeminfo.dll", L"oeminfo.dll", L"", L"PathPrefix=%4", false},
      {"OEM library, relative entry", L"standin_oeminfo.dll", L"oeminfo.dll", L"bin", L"PathPrefix=bin", false},
      // The current folder named by its full path is named on purpose.
      {"main DLL, %3\\bin", L"standin_main.dll", L"velmar.dll", L"bin", L"Path=%3\\bin;%2", true},
      {"OEM library, %3", L"standin_oeminfo.dll", L"oeminfo.dll", L"", L"PathPrefix=%3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation app;
    app.WriteIni(std::wstring(L"[Starter]\r\n") + c.starter + L"\r\n");
    app.RemoveFile(c.plantedAs);
    TempFolder current(L"cwd");
    std::wstring folder = c.plantedIn[0] ? current / c.plantedIn : current.path();
    CopyFileTo(BinFolder() + L"\\" + c.planted, folder + L"\\" + c.plantedAs);
    RunResult run = RunFrom(app, current);
    ASSERT_FALSE(run.timedOut);
    ExpectPlantedCopy(app, run, c.plantedAs, c.plantedLoads);
  }
}

// CS_WI_DIR_TREE gets the search path as composed; PATH its absolute entries
// only, since the loader resolves every module's imports along PATH.
TEST(SearchPathLookup, PathTakesOnlyTheAbsoluteEntriesOfTheSearchPath) {
  Installation app;
  app.WriteIni(L"[Starter]\r\nPath=;bin;%2;.\r\n");
  TempFolder current(L"cwd");
  RunResult run = RunFrom(app, current);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0u);
  auto log = app.Log();
  EXPECT_EQ(log.Get("main.env.CS_WI_DIR_TREE"), L";bin;" + app.folder() + L";.");
  const std::wstring path = log.Get("main.env.PATH");
  EXPECT_TRUE(path.starts_with(app.folder() + L";")) << testing_support::Narrow(path);
  for (const wchar_t* entry : {L";;", L";bin;", L";.;"}) {
    EXPECT_EQ(path.find(entry), std::wstring::npos) << testing_support::Narrow(entry);
  }
}

// A library missing from the installation is never taken from a folder of
// PATH: on Windows the user's PATH holds %LOCALAPPDATA%\Microsoft\WindowsApps,
// which the user can write, and an installer's elevated -register inherits it.
TEST(SearchPathLookup, AMissingLibraryIsNeverTakenFromAFolderOfPath) {
  const PlantedLibrary cases[] = {
      {"OEM information library", L"standin_oeminfo.dll", L"oeminfo.dll", L"", L"", false},
      {"main DLL", L"standin_main.dll", L"velmar.dll", L"", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation app;
    app.RemoveFile(c.plantedAs);
    TempFolder writable(L"userpath");
    CopyFileTo(BinFolder() + L"\\" + c.planted, writable / c.plantedAs);
    RunOptions options;
    wchar_t inherited[32767] = {};
    GetEnvironmentVariableW(L"PATH", inherited, 32767);
    options.environment[L"PATH"] = writable.path() + L";" + inherited;
    RunResult run = app.Run(L"", options);
    ASSERT_FALSE(run.timedOut);
    ExpectPlantedCopy(app, run, c.plantedAs, false);
  }
}

// The main DLL is looked for again at the hand-off along the search path as
// the platform step left it.
TEST(SearchPathLookup, AMainDllOnlyInThePlatformFolderIsLoaded) {
  Installation app;
  app.RemoveFile(L"velmar.dll");
  app.AddFile(L"standin_main.dll", L"x64\\velmar.dll");
  RunResult run = app.Run();
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(run.boxShown) << testing_support::Narrow(run.boxText);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(app.Log().Has("main.attach.instance"));
}

// "top.dll" planted in the current folder, "low.dll" in its subfolder "bin".
struct PlantedModules {
  const char* name;
  const wchar_t* path;  // the search path
  bool loaded;
};

const PlantedModules kPlantedModules[] = {
    {"empty and relative entries", L";bin;%2;", false},
    {"the current folder by its full path", L"%3;%3\\bin;%2", true},
};

TEST(SearchPathLookup, PreloadedModulesAreNeverTakenFromTheCurrentFolderThroughEmptyOrRelativeEntries) {
  for (const auto& c : kPlantedModules) {
    SCOPED_TRACE(c.name);
    Installation app;
    app.WriteIni(std::wstring(L"[Starter]\r\nPath=") + c.path + L"\r\n[\\PreLoadedModules]\r\ntop.dll\r\nlow.dll\r\n");
    app.SetStandin(L"main", L"CheckLoaded", L"top.dll;low.dll");
    TempFolder current(L"cwd");
    CopyFileTo(BinFolder() + L"\\standin_preload.dll", current / L"top.dll");
    CopyFileTo(BinFolder() + L"\\standin_preload.dll", current / L"bin\\low.dll");
    RunResult run = RunFrom(app, current);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u);
    auto log = app.Log();
    const wchar_t* expected = c.loaded ? L"yes" : L"no";
    EXPECT_EQ(log.Get("main.loaded.top.dll"), expected);
    EXPECT_EQ(log.Get("main.loaded.low.dll"), expected);
    EXPECT_EQ(log.All("preload.attach").size(), c.loaded ? 2u : 0u);
  }
}

TEST(SearchPathLookup, SelfRegisteringModulesAreNeverTakenFromTheCurrentFolderThroughEmptyOrRelativeEntries) {
  for (const auto& c : kPlantedModules) {
    SCOPED_TRACE(c.name);
    Installation app;
    app.WriteIni(std::wstring(L"[Starter]\r\nPath=") + c.path + L"\r\n[\\SelfRegModules]\r\ntop.dll\r\nlow.dll\r\n");
    TempFolder current(L"cwd");
    CopyFileTo(BinFolder() + L"\\standin_selfreg_install.dll", current / L"top.dll");
    CopyFileTo(BinFolder() + L"\\standin_selfreg_install.dll", current / L"bin\\low.dll");
    RunResult run = RunFrom(app, current, L"-register");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u);
    std::wstring debug;
    for (const auto& line : run.debugLines) debug += line;
    auto calls = app.Log().All("selfreg.call");
    if (c.loaded) {
      EXPECT_EQ(calls.size(), 10u);
      EXPECT_EQ(debug.find(L"unable to load module"), std::wstring::npos) << testing_support::Narrow(debug);
    } else {
      EXPECT_TRUE(calls.empty());
      EXPECT_NE(debug.find(L"Starter::RegisterModule(\"top.dll\") - unable to load module"), std::wstring::npos);
      EXPECT_NE(debug.find(L"Starter::RegisterModule(\"low.dll\") - unable to load module"), std::wstring::npos);
    }
  }
}

TEST(SearchPathLookup, ASelfRegisteringModuleNamedWithoutAnExtensionIsLoadedExactlyAsFound) {
  Installation app;
  app.AddFile(L"standin_selfreg_install.dll", L"plugin");
  app.AddFile(L"standin_selfreg_servers.dll", L"plugin.dll");  // must not be loaded
  app.WriteIni(L"[Starter]\r\nPath=%2\r\n[\\SelfRegModules]\r\nplugin\r\n");
  for (const wchar_t* mode : {L"-register", L"-unregister"}) {
    SCOPED_TRACE(testing_support::Narrow(mode));
    RunResult run = app.Run(mode);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u);
  }
  auto calls = app.Log().All("selfreg.call");
  EXPECT_EQ(calls.size(), 5u + 3u);
  for (const auto& call : calls) EXPECT_TRUE(call.starts_with(L"plugin CSDllInstallW(")) << testing_support::Narrow(call);
}

}  // namespace
