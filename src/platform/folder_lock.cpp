#include "platform/folder_lock.h"

#include "platform/text.h"

namespace platform {

namespace {

constexpr unsigned long kPause = 50;

// While its holder closes it, the file is on its way out and opens are
// refused with "access denied" for a moment; a folder where no file may be
// made refuses the same way, but then there is no lock file at all.
bool IsHeldElsewhere(const wchar_t* path, unsigned long error) noexcept {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  bool exists = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES || GetLastError() == ERROR_ACCESS_DENIED;
  SetLastError(error);
  return exists;
}

}  // namespace

bool FolderLock::Take(const wchar_t* folder, unsigned long waitMilliseconds) noexcept {
  file_.reset();
  waited_ = 0;
  wchar_t path[MAX_PATH];
  if (text::Format(path, L"%s\\%s", folder, kLockFileName) < 0) {
    error_ = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  for (;;) {
    file_.reset(CreateFileW(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (file_) {
      error_ = 0;
      return true;
    }
    error_ = GetLastError();
    if (!IsHeldElsewhere(path, error_) || waited_ >= waitMilliseconds) return false;
    Sleep(kPause);
    waited_ += kPause;
  }
}

}  // namespace platform
