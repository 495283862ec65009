#pragma once
#include "platform/heap_text.h"

// The folder name of a start screen profile: the profile name with each of
// < > / \ " : ; ? * | , = ` replaced by "$", one for one. So that the folder
// always lies inside the profiles folder, a name that the file system would
// resolve to the profiles folder itself or above it (one made only of dots
// and blanks, such as "..") gets a "$" behind it, and a device name (NUL,
// COM1.txt) a "$" in front. Empty owner when the memory cannot be had.
platform::HeapText ProfileFolderName(const wchar_t* profile) noexcept;
