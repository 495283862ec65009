// The lock launchers of one user take before they work in the user data folder.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/folder_lock.h"
#include "temp_folder.h"

using testing_support::FileExists;
using testing_support::TempFolder;

namespace {

TEST(FolderLock, OneHolderAtATimeAndNothingLeftBehind) {
  TempFolder folder(L"lock");
  platform::FolderLock first;
  ASSERT_TRUE(first.Take(folder.path().c_str(), 0));
  EXPECT_TRUE(FileExists(folder / platform::kLockFileName));

  platform::FolderLock second;
  EXPECT_FALSE(second.Take(folder.path().c_str(), 200));
  EXPECT_EQ(second.error(), static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
  EXPECT_GE(second.waited(), 200u);

  first.Release();
  EXPECT_TRUE(second.Take(folder.path().c_str(), 0));
  second.Release();
  EXPECT_FALSE(FileExists(folder / platform::kLockFileName));
}

// A folder that does not exist, or a lock file that could not be made, is
// not waited for: only a lock that another launcher holds is.
TEST(FolderLock, AFolderThatIsNotThereIsNotWaitedFor) {
  TempFolder folder(L"lock");
  platform::FolderLock lock;
  EXPECT_FALSE(lock.Take((folder / L"missing").c_str(), 5000));
  EXPECT_EQ(lock.error(), static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(lock.waited(), 0u);
}

}  // namespace
