#pragma once
// Starting another program.

namespace platform {

// Starts `application` (a full path) with `commandLine` (copied into a
// writable buffer): inherited handles, environment and current folder, normal
// priority. Both returned handles are closed at once; nothing waits for the
// program. The id of its primary thread, 0 when it did not start; `error`,
// when given, then receives the system's error.
unsigned long StartProcess(const wchar_t* application, const wchar_t* commandLine,
                           unsigned long* error = nullptr) noexcept;

}  // namespace platform
