#pragma once
#include <cstddef>

#include "platform/text.h"

namespace platform {

// Puts "NAME=value" into both the C library's and the system's environment;
// "NAME=" removes the variable.
bool PutEnvironment(const wchar_t* assignment) noexcept;

// Puts `name` + "=" + `value` through a text allocated for exactly its length;
// false (nothing changed) when that allocation fails.
bool PutEnvironmentValue(const wchar_t* name, const wchar_t* value) noexcept;

// Reads a variable into a cleared buffer. Returns its length; 0 when it is
// missing. When it does not fit, returns the size it needs (>= capacity) and
// leaves the buffer empty.
size_t ReadEnvironment(const wchar_t* name, text::Span out) noexcept;

// The C library's idea of the current folder (used when the module path has no backslash).
bool CurrentFolderFromLibrary(text::Span out) noexcept;
// GetCurrentDirectoryW; 0 when it fails or does not fit (the buffer is then empty).
size_t CurrentFolder(text::Span out) noexcept;

}  // namespace platform
