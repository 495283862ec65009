#pragma once
#include <windows.h>

#include "environment/launcher_files.h"
#include "launch/launch_context.h"

// A start, from the command line to the exit code (the trace has begun and
// the current folder is out of the DLL search).
int RunLaunchSequence(HINSTANCE instance, int showCommand, const BuiltinTexts& builtins);
