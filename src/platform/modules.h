#pragma once
// Module loading and lookup.
#include <cstddef>

#include "platform/text.h"
#include "platform/unique_any.h"

namespace platform {

// Full path of `module` (null: the executable); the number of characters
// written, 0 on failure or when the path did not fit.
size_t GetModulePath(HMODULE module, text::Span out) noexcept;

// SearchPathW along `searchPath` only, no default extension. An empty or
// missing search path finds nothing (the system would search its own places).
// Returns the length of the path found, 0 when not found or when it did not fit.
size_t SearchAlongPath(const wchar_t* searchPath, const wchar_t* fileName, text::Span out) noexcept;

HMODULE LoadModule(const wchar_t* path) noexcept;
void ReleaseModule(HMODULE module) noexcept;
void* FindExport(HMODULE module, const char* name) noexcept;
HMODULE FindLoadedModule(const wchar_t* name) noexcept;
unsigned long LastError() noexcept;

// Takes the current folder out of the DLL search for later loads.
void RemoveCurrentFolderFromDllSearch() noexcept;

}  // namespace platform
