#pragma once
// Paths as names, without asking the file system.
#include "platform/text.h"

namespace platform {

// GetFullPathNameW: the absolute form of a path with "." and ".." resolved
// as text (nothing needs to exist). False, with the buffer empty, when the
// call fails or the result does not fit.
bool NormalisedPath(const wchar_t* path, text::Span out) noexcept;

// True when `path` is `folder` itself or lies below it, comparing names as
// the file system does (letter case ignored). Both are taken as they stand:
// normalise them first.
bool IsSameOrBelow(const wchar_t* path, const wchar_t* folder) noexcept;

}  // namespace platform
