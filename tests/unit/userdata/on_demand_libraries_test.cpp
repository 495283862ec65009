// System libraries loaded when a feature needs them: only ever from the
// system folder, and a library that cannot serve the dialog makes the dialog
// count as not shown.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/system_library.h"
#include "platform/task_dialog.h"
#include "temp_folder.h"

using testing_support::BinFolder;

namespace {

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  return path;
}

std::wstring SystemFolderPath() {
  wchar_t path[MAX_PATH] = {};
  GetSystemDirectoryW(path, MAX_PATH);
  return path;
}

TEST(SystemLibrary, LoadsFromTheSystemFolder) {
  HMODULE version = platform::LoadSystemLibrary(L"version.dll");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(_wcsicmp(ModulePath(version).c_str(), (SystemFolderPath() + L"\\version.dll").c_str()), 0)
      << ModulePath(version);
  FreeLibrary(version);
}

TEST(SystemLibrary, NeverLoadsALibraryBesideTheProgramOrInTheCurrentFolder) {
  // A DLL that lies in the test program's folder and is made the current
  // folder: the usual search would find it first in both places.
  ASSERT_TRUE(testing_support::FileExists(BinFolder() + L"\\standin_preload.dll"));
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(BinFolder().c_str());
  HMODULE planted = platform::LoadSystemLibrary(L"standin_preload.dll");
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(planted, nullptr) << ModulePath(planted);
  if (planted) FreeLibrary(planted);
  EXPECT_EQ(platform::LoadSystemLibrary(L""), nullptr);
}

TEST(SystemLibrary, AnOnDemandLibraryIsMappedByItsFirstLookupOnly) {
  // A system library that nothing in this test program imports or loads.
  ASSERT_EQ(GetModuleHandleW(L"mpr.dll"), nullptr);
  static platform::OnDemandLibrary mpr(L"mpr.dll");
  EXPECT_FALSE(mpr.IsLoaded());
  EXPECT_EQ(GetModuleHandleW(L"mpr.dll"), nullptr);
  EXPECT_NE(mpr.Find("WNetGetConnectionW"), nullptr);
  EXPECT_TRUE(mpr.IsLoaded());
  EXPECT_NE(GetModuleHandleW(L"mpr.dll"), nullptr);
  EXPECT_EQ(mpr.Find("NoSuchExport"), nullptr);

  static platform::OnDemandLibrary missing(L"no_such_library_here.dll");
  EXPECT_EQ(missing.Find("Anything"), nullptr);
  EXPECT_FALSE(missing.IsLoaded());
}

struct DialogSource {
  const char* name;
  const wchar_t* library;
};

void PrintTo(const DialogSource& source, std::ostream* out) { *out << source.name; }

class TaskDialogFrom : public ::testing::TestWithParam<DialogSource> {};

TEST_P(TaskDialogFrom, ALibraryThatCannotShowTheDialogIsAFailureAndNoChoice) {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.pszWindowTitle = L"never shown";
  int chosen = 12345;
  HRESULT result = platform::ShowTaskDialogFrom(GetParam().library, config, &chosen);
  EXPECT_TRUE(FAILED(result)) << std::hex << result;
  EXPECT_EQ(chosen, 12345);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, TaskDialogFrom,
    ::testing::Values(DialogSource{"Missing", L"no_such_library_here.dll"},
                      DialogSource{"WithoutTaskDialogIndirect", L"version.dll"},
                      DialogSource{"NotInTheSystemFolder", L"standin_preload.dll"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
