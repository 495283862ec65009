// Modules preloaded before the main DLL, found along the search path only.
#include <gtest/gtest.h>

#include <string>

#include "installation.h"

using testing_support::Installation;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempFolder;

namespace {

TEST(Preload, ListedModulesAlongTheSearchPathLoadInFileOrderBeforeTheMainDll) {
  Installation app;
  // The modules lie in the platform folder, the second of the search path:
  // preloading sees the search path with "%5" replaced.
  app.WriteIni(
      L"[Starter]\r\nPath=%2;%2\\%5\r\n"
      L"[\\PreLoadedModules]\r\nb.dll=x\r\na.dll\r\n@=not an entry.dll\r\nbad.dll\r\noutside.dll\r\nplanted.dll\r\n"
      L"c\r\nnoext\r\nmissing.dll\r\n");
  for (const wchar_t* name : {L"x64\\a.dll", L"x64\\b.dll", L"x64\\bad.dll", L"x64\\c.dll", L"x64\\noext",
                              L"other\\outside.dll", L"x64\\not an entry.dll"}) {
    app.AddFile(L"standin_preload.dll", name);
  }
  TempFolder current(L"cwd");
  testing_support::CopyFileTo(testing_support::BinFolder() + L"\\standin_preload.dll", current / L"planted.dll");
  app.SetStandin(L"preload", L"Refuse", L"bad.dll");
  app.SetStandin(L"main", L"CheckLoaded", L"a.dll;b.dll;outside.dll;planted.dll;c.dll;not an entry.dll");
  RunOptions options;
  options.currentFolder = current.path();
  RunResult run = app.Run(L"", options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(run.boxShown) << run.boxText;
  EXPECT_EQ(run.exitCode, 0u);

  auto log = app.Log();
  // Each module initialises at its load, in the list's order, before the main DLL.
  std::vector<std::wstring> expectedOrder = {L"b.dll", L"a.dll", L"noext"};
  EXPECT_EQ(log.All("preload.attach"), expectedOrder);
  EXPECT_EQ(log.All("preload.refused"), std::vector<std::wstring>{L"bad.dll"});
  EXPECT_LT(log.IndexOf("preload.attach", L"noext"), log.IndexOf("main.attach.instance"));
  EXPECT_LT(log.IndexOf("preload.refused"), log.IndexOf("preload.attach", L"noext"));
  struct Loaded {
    const char* name;
    const wchar_t* expected;
  } loaded[] = {
      {"main.loaded.a.dll", L"yes"},
      {"main.loaded.b.dll", L"yes"},
      {"main.loaded.outside.dll", L"no"},      // not on the search path
      {"main.loaded.planted.dll", L"no"},      // only in the current folder
      {"main.loaded.c.dll", L"no"},            // the entry "c" gets no extension
      {"main.loaded.not an entry.dll", L"no"},  // an "@=" line
  };
  for (const auto& l : loaded) EXPECT_EQ(log.Get(l.name), l.expected) << l.name;
}

}  // namespace
