#pragma once
// Message-insert expansion of a template held in memory.
#include <cstddef>

#include "platform/text.h"

namespace platform {

// FormatMessageW with FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY
// over `inserts` (texts, insert 1 first). The caller supplies a text for every
// insert the template can name. Returns the characters written; 0, with the
// buffer empty, on failure or when the result does not fit.
size_t FormatFromString(const wchar_t* format, const wchar_t* const* inserts, text::Span out) noexcept;

}  // namespace platform
