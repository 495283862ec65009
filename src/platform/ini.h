#pragma once
// INI file access with the system's semantics: names compare without regard
// to case, a missing file, section or key reads as "", a long value is cut.
#include <cstddef>

#include "platform/file_placement.h"
#include "platform/text.h"

namespace platform {

// Reads a value (default ""); the number of characters placed, 0 = not set.
size_t ReadIniValue(const wchar_t* file, const wchar_t* section, const wchar_t* key, text::Span out) noexcept;

// Reads a whole section: lines each ended by a terminator, one more at the end.
// The count excludes that last terminator; n - 2 when the lines did not fit.
size_t ReadIniSection(const wchar_t* file, const wchar_t* section, wchar_t* buffer, size_t chars) noexcept;

// The names of every section, each ended by a terminator, one more at the end;
// the count as ReadIniSection gives it.
size_t ReadIniSectionNames(const wchar_t* file, wchar_t* buffer, size_t chars) noexcept;

// Sets a value in an existing INI file of the user's through an edited copy
// that takes the file's place (file_placement.h): whatever ends the process,
// the file holds the old settings or the complete new ones. The system
// writes the value in the file's own encoding. The caller keeps other
// launchers out of the folder meanwhile (folder_lock.h): the copy's name is
// the folder's one temporary name.
PlaceResult UpdateIniValue(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                           const wchar_t* value) noexcept;

}  // namespace platform
