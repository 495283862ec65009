#pragma once
// Asking another program's thread to end its message loop.
#include <windows.h>

namespace platform {

enum class QuitPost {
  kPosted,
  kProgramEnded,     // the program has ended: its thread id may belong to another program by now
  kNotItsThread,     // the thread id no longer names a thread of that program
  kThreadEnded,      // the thread ended while the post was repeated
  kRefused,          // refused for another reason, or still without a queue at the limit
};

// Posts WM_QUIT to the thread `threadId` of the program `process`, only while
// that program runs and the thread is still its own: a thread id is reused
// once its thread has ended. A thread that has no message queue yet refuses
// the message, so the post is repeated every 20 ms while the thread runs, for
// at most `limitMs`. Does not wait for the thread to end: closing its windows
// can send messages to the caller's, which must then be free to answer.
QuitPost PostQuitToThread(HANDLE process, unsigned long threadId, unsigned long limitMs) noexcept;

}  // namespace platform
