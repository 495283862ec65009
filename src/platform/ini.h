#pragma once
// INI file access with the system's semantics: names compare without regard
// to case, a missing file, section or key reads as "", a long value is cut.
#include <cstddef>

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

bool WriteIniValue(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* value) noexcept;

}  // namespace platform
