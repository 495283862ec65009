#pragma once
// Values of the launcher INI file and the user settings file that must be
// whole: a value longer than its buffer counts as not set, never as cut.
#include <cstddef>

#include "platform/text.h"

// Reads a value that may hold at most `out.capacity - 1` characters; the
// number of characters read, 0 (and `out` empty) when not set or longer; a
// longer value is a problem for the trace.
size_t ReadWholeIniValue(const wchar_t* file, const wchar_t* section, const wchar_t* key, text::Span out);
