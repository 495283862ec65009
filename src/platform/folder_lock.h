#pragma once
// One launcher at a time in a user's folder: launchers of the same user that
// start together take turns. The lock is the file "~starter.lock" in the
// folder, opened without sharing and deleted on close; the system closes it
// when the process ends, however it ends (a crash included), and it works on
// a network folder shared by several machines as well.
#include "platform/unique_any.h"

namespace platform {

inline constexpr wchar_t kLockFileName[] = L"~starter.lock";

class FolderLock {
 public:
  // Tries for up to `waitMilliseconds` while another holder has it. False
  // with the system's error in error() (32 while it is held elsewhere).
  bool Take(const wchar_t* folder, unsigned long waitMilliseconds) noexcept;
  void Release() noexcept { file_.reset(); }
  bool Held() const noexcept { return static_cast<bool>(file_); }
  unsigned long error() const noexcept { return error_; }
  // How long Take waited, in milliseconds.
  unsigned long waited() const noexcept { return waited_; }

 private:
  UniqueFileHandle file_;
  unsigned long error_ = 0;
  unsigned long waited_ = 0;
};

}  // namespace platform
