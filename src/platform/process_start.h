#pragma once
// Starting another program.
#include "platform/heap_text.h"

namespace platform {

// Full path of the program `fileName`, looked up where the system looks for a
// bare program name on a command line, except the current folder: first
// `programFolder`, then the system folder, the 16-bit system folder, the
// Windows folder and the folders of PATH. Empty when it is not found.
HeapText FindProgram(const wchar_t* programFolder, const wchar_t* fileName) noexcept;

// Starts `application` with `commandLine` (copied into a writable buffer):
// inherited handles, environment and current folder, normal priority. Both
// returned handles are closed at once; nothing waits for the program.
// The id of its primary thread, 0 when it did not start.
unsigned long StartProcess(const wchar_t* application, const wchar_t* commandLine) noexcept;

}  // namespace platform
