#pragma once
#include "platform/heap_text.h"

// Deletes a stale profile folder with everything in it. A failure (a folder
// that is not there yet among them) is reported on the debug channel only.
void DeleteStaleProfile(const wchar_t* profileFolder) noexcept;

// "Delete directory '<folder>' invalid. Error=<error>."
platform::HeapText FormatDeleteFailedLine(const wchar_t* profileFolder, int error) noexcept;
