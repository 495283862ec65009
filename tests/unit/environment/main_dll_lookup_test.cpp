// The main DLL looked up along the absolute entries of the search path only.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "launch/main_dll_search.h"
#include "temp_folder.h"

using testing_support::TempFolder;

namespace {

TEST(FindMainDll, TakesTheFirstFolderOfTheSearchPathThatHoldsItElseTheBareName) {
  TempFolder first, second, current;
  testing_support::WriteTextFile(second / L"app.dll", "x");
  testing_support::WriteTextFile(current / L"app.dll", "x");
  testing_support::WriteTextFile(current / L"bin\\app.dll", "x");
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  SetCurrentDirectoryW(current.path().c_str());
  struct Case {
    std::wstring searchPath;
    const wchar_t* name;
    std::wstring expected;
  } cases[] = {
      {first.path() + L";" + second.path(), L"app.dll", second / L"app.dll"},
      {first.path(), L"app.dll", L"app.dll"},
      // No default extension is added.
      {second.path(), L"app", L"app"},
      // An empty search path finds nothing, not even in the current folder.
      {L"", L"app.dll", L"app.dll"},
      // Nor do empty and relative entries.
      {L";" + first.path(), L"app.dll", L"app.dll"},
      {first.path() + L";", L"app.dll", L"app.dll"},
      {L"bin;" + first.path(), L"app.dll", L"app.dll"},
      {L"bin;;" + second.path(), L"app.dll", second / L"app.dll"},
      // The current folder by its full path counts.
      {current / L"bin", L"app.dll", current / L"bin\\app.dll"},
  };
  for (const auto& c : cases) {
    wchar_t path[520];
    FindMainDll(c.searchPath.c_str(), c.name, path);
    EXPECT_EQ(std::wstring(path), c.expected) << c.searchPath;
  }
  SetCurrentDirectoryW(saved);
}

}  // namespace
