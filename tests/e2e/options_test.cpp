// Options recognised anywhere on the command line, seen from outside.
#include <gtest/gtest.h>

#include "installation.h"

using testing_support::FindDialogOf;
using testing_support::Installation;
using testing_support::RunOptions;
using testing_support::RunResult;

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
  for (const wchar_t* arguments : {L"-register", L"/UNREGISTER", L"-register -unregister", L"x-registerx"}) {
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

}  // namespace
