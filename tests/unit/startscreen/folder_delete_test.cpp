// Recursive, permanent, silent deletion of a folder through the shell.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/folder_delete.h"
#include "temp_folder.h"

using namespace testing_support;

namespace {

TEST(FolderDelete, RemovesTheFolderWithEverythingInItAndNothingBeside) {
  TempFolder folder;
  std::wstring doomed = folder / L"doomed folder";
  WriteTextFile(doomed + L"\\a.txt", "a");
  WriteTextFile(doomed + L"\\sub\\deeper\\b.txt", "b");
  // A plain DeleteFileW refuses a read-only file, so this one shows that the attribute does not
  // stop the deletion.
  SetFileAttributesW((doomed + L"\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  // This name begins with the doomed folder's whole name, so a deletion that matched by prefix
  // would take it too.
  WriteTextFile(folder / L"doomed folder2\\keep.txt", "keep");
  WriteTextFile(folder / L"beside.txt", "keep");
  EXPECT_EQ(platform::DeleteFolderTree(doomed.c_str()), 0);
  EXPECT_FALSE(FolderExists(doomed));
  EXPECT_TRUE(FileExists(folder / L"doomed folder2\\keep.txt"));
  EXPECT_TRUE(FileExists(folder / L"beside.txt"));
}

TEST(FolderDelete, MissingFolderIsAnError) {
  TempFolder folder;
  EXPECT_NE(platform::DeleteFolderTree((folder / L"missing").c_str()), 0);
  // The failed call must leave the parent folder in place.
  EXPECT_TRUE(FolderExists(folder.path()));
}

}  // namespace
