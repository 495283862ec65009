#pragma once
#include <windows.h>

#include "environment/launcher_files.h"

// The launcher: begins the trace, takes the current folder out of the DLL
// search, then runs a start or, in check mode, the check.
int RunLauncher(HINSTANCE instance, int showCommand, const BuiltinTexts& builtins);
