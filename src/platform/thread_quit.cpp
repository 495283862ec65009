#include "platform/thread_quit.h"

#include "platform/unique_any.h"

namespace platform {

QuitPost PostQuitToThread(HANDLE process, unsigned long threadId, unsigned long limitMs) noexcept {
  if (!process || threadId == 0 || WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return QuitPost::kProgramEnded;
  // Held so that the id stays this thread's while it is asked, and so that a
  // thread that has ended is told from one not ready yet.
  UniqueHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId));
  if (!thread || GetProcessIdOfThread(thread.get()) != GetProcessId(process)) return QuitPost::kNotItsThread;
  ULONGLONG deadline = GetTickCount64() + limitMs;
  // Refused with ERROR_INVALID_THREAD_ID until the thread has its queue.
  while (!PostThreadMessageW(threadId, WM_QUIT, 0, 0)) {
    if (GetLastError() != ERROR_INVALID_THREAD_ID || GetTickCount64() >= deadline) return QuitPost::kRefused;
    if (WaitForSingleObject(thread.get(), 20) != WAIT_TIMEOUT) return QuitPost::kThreadEnded;
  }
  return QuitPost::kPosted;
}

}  // namespace platform
