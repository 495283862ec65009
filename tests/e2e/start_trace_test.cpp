// The start-up trace of the real launcher, as support reads it.
#include <gtest/gtest.h>

#include <string>

#include "installation.h"

using testing_support::Installation;
using testing_support::Narrow;
using testing_support::ReadTextFile;
using testing_support::RunOptions;
using testing_support::RunResult;

namespace {

const wchar_t kComponentsMissing[] =
    L"Error: Some of application components are missing or corrupted.\nReinstall application to fix this problem.";

// Runs the installation with STARTER_TRACE naming trace.log in it; the trace's text.
std::string RunTraced(Installation& app, RunResult& run, const std::wstring& arguments = L"") {
  RunOptions options;
  options.environment[L"STARTER_TRACE"] = app / L"trace.log";
  run = app.Run(arguments, options);
  return ReadTextFile(app / L"trace.log");
}

void ExpectHas(const std::string& trace, const std::wstring& part) {
  EXPECT_NE(trace.find(Narrow(part)), std::string::npos) << "missing: " << Narrow(part) << "\n" << trace;
}

TEST(StartTrace, AMisnamedMainDllIsNamedWithTheFoldersSearchedAndTheSystemsError) {
  Installation app;
  app.WriteIni(L"[Starter]\r\nPath=%2;%2\\lib\r\n");
  testing_support::MakeFolders(app / L"lib");
  app.RemoveFile(L"velmar.dll");
  app.AddFile(L"standin_main.dll", L"velmar_main.dll");  // the installer's typing mistake
  RunResult run;
  std::string trace = RunTraced(app, run);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.boxText, kComponentsMissing);  // the box stays the product's own
  EXPECT_EQ(run.exitCode, 255u);
  ExpectHas(trace, L"lookup velmar.dll along the search path: not found in " + app.folder() + L";" +
                       (app / L"lib") + L" (error 2: ");
  ExpectHas(trace, L"lookup velmar.dll beside the launcher, in the system folders and in PATH: not found in " +
                       app.folder() + L";");
  ExpectHas(trace, L"main DLL velmar.dll: not loaded (error 126: ");
  ExpectHas(trace, L"fatal error: message 9: Error: Some of application components are missing or corrupted. "
                   L"Reinstall application to fix this problem.");
  ExpectHas(trace, L"exit code: 255");
}

TEST(StartTrace, ATraceFileThatCannotBeOpenedLeavesTheStartAsItIs) {
  Installation app;
  app.SetStandin(L"main", L"Result", L"7");
  RunOptions options;
  options.environment[L"STARTER_TRACE"] = app.folder();  // a folder, not a file
  RunResult run = app.Run(L"", options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(run.boxShown) << Narrow(run.boxText);
  EXPECT_EQ(run.exitCode, 7u);
  EXPECT_EQ(app.Log().Get("main.return"), L"7");
}

}  // namespace
