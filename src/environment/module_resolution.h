#pragma once
#include <windows.h>

#include "platform/text.h"

// Finds a module by name the way the system would, less the current folder:
// the launcher's folder, the system folders, then the absolute folders of
// PATH. An absolute path is taken as it is. Returns the length of the full
// path found, 0 when there is none (or it did not fit).
size_t ResolveModulePath(const wchar_t* name, const wchar_t* launcherFolder, text::Span out);

// Loads `name` from the full path ResolveModulePath finds, with the
// executable's folder as the launcher's; null when not found (the last error
// is then ERROR_MOD_NOT_FOUND) or when the load fails.
HMODULE LoadModuleSafely(const wchar_t* name);
