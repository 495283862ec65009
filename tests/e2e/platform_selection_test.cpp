// Platform selection seen by the application, and the launches it refuses.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "installation.h"

using testing_support::Installation;
using testing_support::RunOptions;
using testing_support::RunResult;

namespace {

std::wstring Parent(const std::wstring& folder) { return folder.substr(0, folder.rfind(L'\\')); }

const std::wstring kSystemPath = L"C:\\windows\\system32;C:\\windows";

TEST(PlatformSelection, TheApplicationSeesThePlatformFolderInEveryVariable) {
  struct Case {
    const wchar_t* deliverable;
    const wchar_t* arguments;
    const wchar_t* folder;
    std::wstring (*expectedTree)(const Installation&, const wchar_t* folder);
  } cases[] = {
      {L"velmar", L"", L"x64",
       [](const Installation& app, const wchar_t* f) {
         return app.folder() + L";" + (app / f) + L";" + Parent(app.folder()) + L"\\Common";
       }},
      {L"velmar", L"-b arm", L"arm",
       [](const Installation& app, const wchar_t* f) {
         return app.folder() + L";" + (app / f) + L";" + Parent(app.folder()) + L"\\Common";
       }},
      {L"orsina", L"", L"x64",
       [](const Installation& app, const wchar_t* f) {
         return (app / f) + L";" + app.folder() + L";" + Parent(app.folder()) + L"\\Shared";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(std::wstring(c.deliverable) + L" " + c.arguments));
    Installation app(c.deliverable);
    testing_support::MakeFolders(app / L"arm");
    app.WriteIni(
        L"[\\Configuration]\r\nnPlat=sx64\r\n[\\Configuration\\nPlat\\x64]\r\nDir=sx64\r\n"
        L"[\\Configuration\\nPlat\\arm]\r\nDir=sarm\r\n");
    RunOptions options;
    options.environment[L"PATH"] = kSystemPath;
    RunResult run = app.Run(c.arguments, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_FALSE(run.boxShown) << run.boxText;
    EXPECT_EQ(run.exitCode, 0u);
    auto log = app.Log();
    const std::wstring tree = c.expectedTree(app, c.folder);
    EXPECT_EQ(log.Get("main.env.CS_ADD_PATH"), app / c.folder);
    EXPECT_EQ(log.Get("main.env.CS_WI_DIR_TREE"), tree);
    EXPECT_EQ(log.Get("main.env.PATH"), tree + L";" + kSystemPath);
  }
}

TEST(PlatformSelection, NoUsablePlatformEndsTheLaunchWithMessage15) {
  struct Case {
    const char* name;
    const wchar_t* ini;
    const wchar_t* arguments;
  } cases[] = {
      {"no default platform", L"[\\Configuration]\r\nother=1\r\n", L""},
      {"default of a single character", L"[\\Configuration]\r\nnPlat=s\r\n", L""},
      {"platform without Dir", L"[\\Configuration]\r\nnPlat=sx64\r\n[\\Configuration\\nPlat\\x64]\r\nMcDataDir=sx64\r\n",
       L""},
      {"Dir of a single character", L"[\\Configuration]\r\nnPlat=sx64\r\n[\\Configuration\\nPlat\\x64]\r\nDir=s\r\n", L""},
      {"default folder missing", L"[\\Configuration]\r\nnPlat=sx64\r\n[\\Configuration\\nPlat\\x64]\r\nDir=snone\r\n",
       L""},
      {"switch and default folders missing",
       L"[\\Configuration]\r\nnPlat=sx64\r\n[\\Configuration\\nPlat\\x64]\r\nDir=snone\r\n"
       L"[\\Configuration\\nPlat\\arm]\r\nDir=sarm\r\n",
       L"-b arm"},
      {"switch folder missing, no default", L"[\\Configuration]\r\n[\\Configuration\\nPlat\\arm]\r\nDir=sarm\r\n",
       L"-b arm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation app;
    app.WriteIni(c.ini);
    RunResult run = app.Run(c.arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(run.boxShown);
    EXPECT_EQ(run.boxText, L"Error: 55.\nReinstall application to fix this problem.");
    EXPECT_EQ(run.exitCode, 255u);
    auto log = app.Log();
    EXPECT_FALSE(log.Has("main.attach.instance"));
    EXPECT_EQ(log.IndexOf("oem.call", L"Shutdown"), -1);
  }
}

std::wstring StoredPlatform(const std::wstring& settingsFile) {
  wchar_t value[512] = {};
  GetPrivateProfileStringW(L"\\Configuration", L"nPlat", L"<missing>", value, 512, settingsFile.c_str());
  return value;
}

TEST(PlatformSelection, APlatformThatCannotBeUsedNeverBlocksTheNextStart) {
  struct Case {
    const char* name;
    const wchar_t* settings;   // the user's settings file before the first start
    const wchar_t* arguments;  // of the first start; the second has none
  } cases[] = {
      {"mistyped switch", L"[Other]\r\nk=v\r\n", L"-b x46"},
      {"mistyped switch over a stored platform", L"[\\Configuration]\r\nnPlat=sx64\r\n", L"-b x46"},
      {"stored platform removed by an update", L"[\\Configuration]\r\nnPlat=sarm\r\n", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation app;
    const std::wstring settingsFile = app.userDataDir() + L"\\Config\\cfg.ini";
    testing_support::WriteUtf16File(settingsFile, c.settings);
    for (const wchar_t* arguments : {c.arguments, L""}) {
      SCOPED_TRACE(testing_support::Narrow(arguments));
      RunResult run = app.Run(arguments);
      ASSERT_FALSE(run.timedOut);
      EXPECT_FALSE(run.boxShown) << run.boxText;
      EXPECT_EQ(run.exitCode, 0u);
      auto addPaths = app.Log().All("main.env.CS_ADD_PATH");
      ASSERT_FALSE(addPaths.empty());
      EXPECT_EQ(addPaths.back(), app / L"x64");
      EXPECT_EQ(StoredPlatform(settingsFile), L"sx64");
    }
    EXPECT_EQ(app.Log().All("main.cmdline").size(), 2u);
  }
}

TEST(PlatformSelection, WithoutPercent5NoPlatformIsNeededAndNothingIsSet) {
  Installation app;
  app.WriteIni(L"[Starter]\r\nPath=%2\r\n[\\Configuration]\r\n");
  RunOptions options;
  options.environment[L"CS_ADD_PATH"] = std::nullopt;
  RunResult run = app.Run(L"-b arm", options);
  EXPECT_FALSE(run.boxShown) << run.boxText;
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(app.Log().Get("main.env.CS_ADD_PATH"), L"<unset>");
}

}  // namespace
