#include "platform/thread_quit.h"

#include <windows.h>

#include "platform/unique_any.h"

namespace platform {

bool PostQuitToThread(unsigned long threadId, unsigned long limitMs) noexcept {
  if (threadId == 0) return false;
  // Held so that a thread that has ended is told from one not ready yet.
  UniqueHandle thread(OpenThread(SYNCHRONIZE, FALSE, threadId));
  if (!thread) return false;
  ULONGLONG deadline = GetTickCount64() + limitMs;
  // Windows refuses the post with ERROR_INVALID_THREAD_ID until the thread
  // has its queue (Wine with ERROR_INVALID_PARAMETER): any refusal is tried
  // again while the thread runs.
  while (!PostThreadMessageW(threadId, WM_QUIT, 0, 0)) {
    ULONGLONG now = GetTickCount64();
    if (now >= deadline || WaitForSingleObject(thread.get(), 20) != WAIT_TIMEOUT) return false;
  }
  ULONGLONG now = GetTickCount64();
  if (now < deadline) WaitForSingleObject(thread.get(), static_cast<DWORD>(deadline - now));
  return true;
}

}  // namespace platform
