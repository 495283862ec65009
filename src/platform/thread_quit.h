#pragma once
// Asking another program's thread to end its message loop.

namespace platform {

// Posts WM_QUIT to the thread `threadId`. A thread that has no message queue
// yet refuses the message, so the post is repeated every 20 ms while the
// thread runs, for at most `limitMs`. Does not wait for the thread to end:
// closing its windows can send messages to the caller's, which must then be
// free to answer. False when the message could not be posted.
bool PostQuitToThread(unsigned long threadId, unsigned long limitMs) noexcept;

}  // namespace platform
