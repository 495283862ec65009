#pragma once
// Asking another program's thread to end its message loop.

namespace platform {

// Posts WM_QUIT to the thread `threadId` and waits for the thread to end,
// both within `limitMs`. A thread that has no message queue yet refuses the
// message, so the post is repeated every 20 ms while the thread runs. False
// when the message could not be posted.
bool PostQuitToThread(unsigned long threadId, unsigned long limitMs) noexcept;

}  // namespace platform
