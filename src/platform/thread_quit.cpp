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
  // Refused with ERROR_INVALID_THREAD_ID until the thread has its queue.
  while (!PostThreadMessageW(threadId, WM_QUIT, 0, 0)) {
    if (GetLastError() != ERROR_INVALID_THREAD_ID || GetTickCount64() >= deadline) return false;
    if (WaitForSingleObject(thread.get(), 20) != WAIT_TIMEOUT) return false;  // it has ended
  }
  return true;
}

}  // namespace platform
