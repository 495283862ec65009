#pragma once
#include <windows.h>

#include "environment/launcher_files.h"

// The whole start-up, from the command line to the exit code.
int RunLaunchSequence(HINSTANCE instance, int showCommand, const BuiltinTexts& builtins);
