// The search path and the environment as the application receives them.
#include <gtest/gtest.h>

#include <string>

#include "installation.h"

using testing_support::Installation;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempFolder;

namespace {

std::wstring Parent(const std::wstring& folder) { return folder.substr(0, folder.rfind(L'\\')); }

const std::wstring kSystemPath = L"C:\\windows\\system32;C:\\windows";

TEST(BootstrapEnvironment, TheMainDllSeesTheExpandedSearchPathInPathAndCsWiDirTree) {
  Installation app;
  TempFolder work;
  app.WriteIni(L"[Starter]\r\nPath=%2;%1\\Common;%3;%4\r\n%4=Extra\r\n");
  RunOptions options;
  options.currentFolder = work.path();
  options.environment[L"PATH"] = kSystemPath;
  options.environment[L"CS_WI_DIR_TREE"] = L"inherited";
  RunResult run = app.Run(L"", options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(run.boxShown) << run.boxText;
  const std::wstring expanded = app.folder() + L";" + Parent(app.folder()) + L"\\Common;" + work.path() + L";Extra";
  auto log = app.Log();
  EXPECT_EQ(log.Get("main.env.CS_WI_DIR_TREE"), expanded);
  // PATH takes the absolute entries only: "Extra" would name a folder below
  // the current folder for the loader.
  const std::wstring absolute = app.folder() + L";" + Parent(app.folder()) + L"\\Common;" + work.path();
  EXPECT_EQ(log.Get("main.env.PATH"), absolute + L";" + kSystemPath);
}

TEST(BootstrapEnvironment, APathThatHoldsTheSearchPathAlreadyIsNotTouched) {
  Installation app;
  app.WriteIni(L"[Starter]\r\nPath=%2;%2\\bin\r\n");
  const std::wstring expanded = app.folder() + L";" + app.folder() + L"\\bin";
  // A second start from within the application: its PATH holds the search path.
  const std::wstring inherited = L"C:\\first;" + expanded + L";" + kSystemPath;
  RunOptions options;
  options.environment[L"PATH"] = inherited;
  options.environment[L"CS_WI_DIR_TREE"] = std::nullopt;
  app.Run(L"", options);
  auto log = app.Log();
  EXPECT_EQ(log.Get("main.env.PATH"), inherited);
  EXPECT_EQ(log.Get("main.env.CS_WI_DIR_TREE"), L"<unset>");
}

TEST(BootstrapEnvironment, TheQtPluginPathIsRemovedBeforeAnythingElse) {
  Installation app;
  app.WriteIni(L"[Starter]\r\nPath=%2\r\n");
  RunOptions options;
  options.environment[L"QT_QPA_PLATFORM_PLUGIN_PATH"] = L"C:\\qt\\plugins";
  RunResult run = app.Run(L"", options);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(app.Log().Get("main.env.QT_QPA_PLATFORM_PLUGIN_PATH"), L"<unset>");
}

TEST(BootstrapEnvironment, TheLibrariesAreFoundAlongTheSearchPathAndTheMainDllNamedInFull) {
  Installation app(L"orsina");
  app.RemoveFile(L"orsina_app.dll");
  app.RemoveFile(L"oeminfo.dll");
  app.AddFile(L"standin_main.dll", L"lib\\orsina_app.dll");
  app.AddFile(L"standin_oeminfo.dll", L"lib\\oeminfo.dll");
  // The libraries lie only in a folder of the search path other than the launcher's.
  app.WriteIni(L"[Starter]\r\nPath=%2\\lib;%1\\Shared\r\n");
  RunResult run = app.Run();
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(run.boxShown) << run.boxText;
  auto log = app.Log();
  EXPECT_EQ(log.Get("oem.attach"), L"loaded");
  EXPECT_EQ(log.Get("main.export.name"), app / L"lib\\orsina_app.dll");
}

}  // namespace
