#pragma once
#include <windows.h>

#include "environment/launcher_files.h"
#include "platform/text.h"

// Removes the inherited Qt plug-in path, locates the launcher's files,
// composes and publishes the search path, checks the display and finds the
// OEM information library. 1 when it completes, 0 after a failed display check.
int RunBootstrap(HINSTANCE instance, const BuiltinTexts& builtins, text::Span mainDllName, text::Span oemLibraryPath,
                 text::Span iniPath, text::Span searchPath);
