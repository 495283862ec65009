#pragma once
// Starting another program.
#include "platform/unique_any.h"

namespace platform {

// Starts `application` (a full path) with `commandLine` (copied into a
// writable buffer): inherited handles, environment and current folder, normal
// priority. Nothing waits for the program. The id of its primary thread, 0
// when it did not start; `error`, when given, then receives the system's
// error. `process`, when given, receives the program's process handle (to
// tell later whether it still runs); otherwise it is closed at once.
unsigned long StartProcess(const wchar_t* application, const wchar_t* commandLine, unsigned long* error = nullptr,
                           UniqueHandle* process = nullptr) noexcept;

}  // namespace platform
