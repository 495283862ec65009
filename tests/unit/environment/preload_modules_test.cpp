// Preloaded modules as the trace and check mode report them: loaded, not
// found, or found and refused by the loader.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "environment/preload_modules.h"
#include "temp_folder.h"
#include "trace_capture.h"

using testing_support::HasLine;
using testing_support::LineStartingWith;
using testing_support::Narrow;
using testing_support::TempFolder;

namespace {

// A folder with a stand-in module under `loadable`, a file that is no module
// under "broken.dll", and a launcher INI file listing both, a missing module
// and an entry with a value.
struct PreloadFolder {
  explicit PreloadFolder(const std::wstring& loadable) {
    testing_support::CopyFileTo(testing_support::BinFolder() + L"\\standin_preload.dll", folder / loadable);
    testing_support::WriteTextFile(folder / L"broken.dll", "this is no module");
    testing_support::WriteUtf16File(ini, L"[\\PreLoadedModules]\r\n" + loadable +
                                             L"\r\nmissing.dll=any value\r\nbroken.dll\r\n@=not an entry\r\n");
  }
  // Relative and empty entries are passed over; the folder is found by its full path.
  std::wstring searchPath() const { return L"bin;;" + folder.path(); }
  TempFolder folder{L"pre"};
  std::wstring ini = folder / L"launcher.ini";
};

TEST(PreloadedModules, TheTraceSaysForEachEntryWhetherItWasLoadedOrWhyNot) {
  PreloadFolder f(L"pre_trace_real.dll");
  testing_support::TraceCapture capture;
  LoadPreloadedModules(f.ini.c_str(), f.searchPath().c_str());
  std::string log = capture.FinishText();
  const std::string folder = Narrow(f.folder.path());
  EXPECT_NE(GetModuleHandleW((f.folder / L"pre_trace_real.dll").c_str()), nullptr);
  EXPECT_TRUE(HasLine(log, "preloaded module pre_trace_real.dll: loaded from " + folder + "\\pre_trace_real.dll"))
      << log;
  EXPECT_TRUE(HasLine(log, "preloaded module missing.dll: not found along the search path: skipped")) << log;
  // The loader's own error, whatever its words on this system.
  std::string broken = LineStartingWith(log, "preloaded module broken.dll: ");
  EXPECT_EQ(broken.rfind("preloaded module broken.dll: found at " + folder + "\\broken.dll but not loaded (error ", 0),
            0u)
      << log;
  EXPECT_EQ(broken.substr(broken.size() - 10), "): skipped") << broken;
  EXPECT_EQ(capture.problems(), 2u) << log;
}

TEST(PreloadedModules, TheCheckLooksEveryEntryUpAndLoadsNothing) {
  PreloadFolder f(L"pre_trace_check.dll");
  testing_support::TraceCapture capture(true);
  EXPECT_EQ(CheckPreloadedModules(f.ini.c_str(), f.searchPath().c_str()), 1u);
  std::string log = capture.FinishText();
  const std::string folder = Narrow(f.folder.path());
  EXPECT_EQ(GetModuleHandleW((f.folder / L"pre_trace_check.dll").c_str()), nullptr);
  // The stand-in logs beside itself when it is loaded: it never was.
  EXPECT_FALSE(testing_support::FileExists(f.folder / L"standin.log"));
  EXPECT_TRUE(HasLine(log, "preloaded module pre_trace_check.dll: found at " + folder +
                               "\\pre_trace_check.dll (not loaded in check mode)"))
      << log;
  EXPECT_TRUE(
      HasLine(log, "preloaded module broken.dll: found at " + folder + "\\broken.dll (not loaded in check mode)"))
      << log;
  EXPECT_TRUE(HasLine(log, "preloaded module missing.dll: not found along the search path: skipped")) << log;
  EXPECT_EQ(capture.problems(), 1u) << log;
}

TEST(PreloadedModules, AnEmptyListIsSaidOnce) {
  TempFolder folder;
  testing_support::WriteUtf16File(folder / L"launcher.ini", L"[\\PreLoadedModules]\r\n@=only a comment\r\n");
  testing_support::TraceCapture capture(true);
  EXPECT_EQ(CheckPreloadedModules((folder / L"launcher.ini").c_str(), folder.path().c_str()), 0u);
  std::string log = capture.FinishText();
  EXPECT_TRUE(HasLine(log, "preloaded modules: none listed in \\PreLoadedModules")) << log;
  EXPECT_EQ(capture.problems(), 0u);
}

}  // namespace
