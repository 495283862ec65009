// Options recognised at the start of an argument, seen from outside.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "installation.h"
#include "registry_values.h"

using testing_support::FindDialogOf;
using testing_support::Installation;
using testing_support::RunOptions;
using testing_support::RunResult;

using testing_support::UserValue;

namespace {

TEST(Options, StopForConnectHoldsTheStartBeforeTheOemLibraryLoads) {
  Installation app;
  bool sawBox = false;
  bool oemLoadedWhileHeld = true;
  std::wstring boxText;
  RunOptions options;
  options.poll = [&](DWORD processId) {
    HWND box = FindDialogOf(processId, L"Tarnoli");
    if (!box) return false;
    if (!testing_support::TryControlText(GetDlgItem(box, 0xFFFF), boxText)) return false;
    sawBox = true;
    oemLoadedWhileHeld = app.Log().Has("oem.attach");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
  };
  RunResult run = app.Run(L"-stop_for_connect", options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_TRUE(sawBox);
  EXPECT_EQ(boxText, L"stop_for_connect");
  EXPECT_FALSE(oemLoadedWhileHeld);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(app.Log().Has("main.cmdline"));  // the start went on after the box
}

TEST(Options, ProfilerSetsKtProfilerForTheApplication) {
  Installation app;
  RunResult run = app.Run(L"-profiler Office");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(app.Log().Get("main.env.KTPROFILER"), L"1");
}

TEST(Options, WithoutProfilerKtProfilerIsNotSet) {
  Installation app;
  app.Run(L"-Profiler");
  EXPECT_EQ(app.Log().Get("main.env.KTPROFILER"), L"<unset>");
}

TEST(Options, RegisterAndUnregisterModesNeverStartTheApplication) {
  for (const wchar_t* arguments : {L"-register", L"/UNREGISTER", L"-register -unregister", L"-registerAll"}) {
    Installation app;
    app.SetStandin(L"main", L"Result", L"42");
    RunResult run = app.Run(arguments);
    EXPECT_EQ(run.exitCode, 0u) << arguments;
    EXPECT_FALSE(run.boxShown) << arguments;
    auto log = app.Log();
    EXPECT_FALSE(log.Has("main.attach.instance")) << arguments;
    // The identity object is closed at the end of these modes too.
    EXPECT_GE(log.IndexOf("oem.call", L"Release"), 0) << arguments;
  }
}

TEST(Options, AnArgumentThatHoldsAnOptionTextFurtherInIsHandedToTheApplication) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* commandLine;  // as the launcher passes it on
  } cases[] = {
      {L"D:\\plans\\site-unregistered\\lot4.dwg", L"\"D:\\plans\\site-unregistered\\lot4.dwg\" "},
      {L"https://example.com/register/form", L"\"https://example.com/register/form\" "},
      {L"x-registerx", L"\"x-registerx\" "},
      {L"C:\\-profiler\\x", L"\"C:\\-profiler\\x\" "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.argument));
    // Shipped data mirrored and recorded by a first start, and a module that
    // would be unregistered.
    Installation app;
    app.AddFile(L"standin_selfreg_full.dll", L"d.dll");
    app.WriteIni(L"[\\UserData\\CopyToAppData]\r\nDefaults\r\n[\\SelfRegModules]\r\nd.dll\r\n");
    testing_support::WriteTextFile(app / L"Defaults\\a.txt", "a");
    ASSERT_EQ(app.Run().exitCode, 0u);
    const std::wstring copy = app.userDataDir() + L"\\a.txt";
    ASSERT_TRUE(testing_support::FileExists(copy));
    ASSERT_EQ(UserValue(app.productKey(), L"UserDataDir"), app.userDataDir());

    app.SetStandin(L"main", L"Result", L"7");
    RunResult run = app.Run(std::wstring(L"\"") + c.argument + L"\"");
    ASSERT_FALSE(run.timedOut);
    EXPECT_FALSE(run.boxShown) << run.boxText;
    EXPECT_EQ(run.exitCode, 7u);
    EXPECT_FALSE(app.Log().Has("selfreg.call"));
    EXPECT_TRUE(testing_support::FileExists(copy));
    EXPECT_EQ(UserValue(app.productKey(), L"UserDataDir"), app.userDataDir());
    // The second start's lines: the application received the argument.
    auto lines = app.Log().All("main.cmdline");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], L"[" + std::wstring(c.commandLine) + L" /_CSIniFileName_:\"" + (app / L"velmar.ini") + L"\"]");
    EXPECT_EQ(app.Log().All("main.env.KTPROFILER"), (std::vector<std::wstring>{L"<unset>", L"<unset>"}));
  }
}

}  // namespace
