#pragma once
// Module loading and lookup.
#include <cstddef>

#include "platform/heap_text.h"
#include "platform/text.h"
#include "platform/unique_any.h"

namespace platform {

// The whole full path of `module` (null: the executable), however long,
// read into a buffer that grows until it fits; empty on failure.
HeapText ModulePath(HMODULE module) noexcept;

// Full path of `module` (null: the executable) into `out`; the number of
// characters written, 0 (and `out` empty) on failure or when the whole path
// does not fit: a cut path is never handed out.
size_t GetModulePath(HMODULE module, text::Span out) noexcept;

// True for a path that names the same place whatever the current folder:
// a drive-letter path ("C:\..." or "C:/...") or a UNC or device path
// ("\\server\share", "\\?\..."). "C:", "C:x", "\x", "x" and ".\x" are not.
bool IsAbsolutePath(const wchar_t* path) noexcept;

// SearchPathW along `searchPath` only, no default extension. An empty or
// missing search path finds nothing (the system would search its own places).
// Returns the length of the path found, 0 when not found or when it did not fit.
size_t SearchAlongPath(const wchar_t* searchPath, const wchar_t* fileName, text::Span out) noexcept;

// LoadLibraryW on an absolute path only: a relative name would make the
// system search for it, the current folder among its places (which
// SetDllDirectoryW("") does not take out under every loader). Null, with
// ERROR_MOD_NOT_FOUND, for a name that is not an absolute path.
HMODULE LoadModule(const wchar_t* path) noexcept;
void ReleaseModule(HMODULE module) noexcept;
void* FindExport(HMODULE module, const char* name) noexcept;
HMODULE FindLoadedModule(const wchar_t* name) noexcept;
unsigned long LastError() noexcept;
void SetLastErrorCode(unsigned long error) noexcept;

// Takes the current folder out of the DLL search for later loads.
void RemoveCurrentFolderFromDllSearch() noexcept;

}  // namespace platform
