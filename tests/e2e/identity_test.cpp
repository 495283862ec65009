// The OEM information library seen from outside: its clean-up in every mode,
// the fatal path when there is no identity object, and no library taken
// from the current folder.
#include <gtest/gtest.h>

#include <string>

#include "installation.h"

using testing_support::ExpectPlantedCopy;
using testing_support::Installation;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempFolder;

namespace {

TEST(IdentityCleanUp, ShutdownReleaseAndTheLibrarysReleaseComeLastInEveryMode) {
  for (const wchar_t* arguments : {L"", L"-register", L"-unregister", L"-register -unregister"}) {
    SCOPED_TRACE(testing_support::Narrow(arguments));
    Installation app;
    app.WriteIni(L"[Starter]\r\nPath=%2\r\n");
    RunResult run = app.Run(arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u);
    auto log = app.Log();
    int created = log.IndexOf("oem.call", L"new_IOemInfo");
    int shutdown = log.IndexOf("oem.call", L"Shutdown");
    int release = log.IndexOf("oem.call", L"Release");
    int freed = log.IndexOf("oem.detach", L"FreeLibrary");
    EXPECT_GE(created, 0);
    EXPECT_LT(created, shutdown);
    EXPECT_EQ(release, shutdown + 1);
    EXPECT_EQ(freed, release + 1);
    EXPECT_EQ(log.All("oem.call").size(), 3u);
    if (arguments[0] == L'\0') {
      EXPECT_LT(log.IndexOf("main.return"), shutdown);
    }
  }
}

TEST(IdentityMissing, NoIdentityObjectEndsTheLaunchWithMessage9) {
  struct Case {
    const char* name;
    const wchar_t* library;  // installed as oeminfo.dll; null: none
    bool nullObject;
  } cases[] = {
      {"library missing", nullptr, false},
      {"factory missing", L"standin_oeminfo_no_factory.dll", false},
      {"factory returns null", L"standin_oeminfo.dll", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation app;
    app.WriteIni(L"[Starter]\r\nPath=%2\r\n");
    app.RemoveFile(L"oeminfo.dll");
    if (c.library) app.AddFile(c.library, L"oeminfo.dll");
    if (c.nullObject) app.SetStandin(L"oem", L"NullObject", L"1");
    RunResult run = app.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(run.boxShown);
    EXPECT_EQ(run.boxText, testing_support::kComponentsMissing);
    EXPECT_EQ(run.exitCode, 255u);
    auto log = app.Log();
    EXPECT_FALSE(log.Has("main.attach.instance"));
    EXPECT_EQ(log.IndexOf("oem.call", L"Shutdown"), -1);  // no clean-up after a fatal error
  }
}

// A copy of a library planted in the folder the launcher is started from.
struct PlantedCase {
  const char* name;
  const wchar_t* planted;     // built file planted in the current folder
  const wchar_t* plantedAs;   // and removed from the installation
  const wchar_t* ini;
  bool plantedLoads;
};

TEST(IdentityPlanted, ALibraryInTheCurrentFolderIsLoadedOnlyWhereTheSearchPathNamesIt) {
  const PlantedCase cases[] = {
      {"OEM library", L"standin_oeminfo.dll", L"oeminfo.dll", L"", false},
      {"main DLL", L"standin_main.dll", L"velmar.dll", L"", false},
      // %3 names the current folder on purpose.
      {"OEM library, %3 in the search path", L"standin_oeminfo.dll", L"oeminfo.dll", L"[Starter]\r\nPath=%2;%3\r\n",
       true},
      {"main DLL, %3 in the search path", L"standin_main.dll", L"velmar.dll", L"[Starter]\r\nPath=%2;%3\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation app;
    app.WriteIni(c.ini[0] ? c.ini : L"[Starter]\r\nPath=%2;%1\\Common\r\n");
    app.RemoveFile(c.plantedAs);
    TempFolder elsewhere(L"cwd");
    testing_support::CopyFileTo(testing_support::BinFolder() + L"\\" + c.planted, elsewhere / c.plantedAs);
    RunOptions options;
    options.currentFolder = elsewhere.path();
    RunResult run = app.Run(L"", options);
    ASSERT_FALSE(run.timedOut);
    ExpectPlantedCopy(app, run, c.plantedAs, c.plantedLoads);
  }
}

}  // namespace
