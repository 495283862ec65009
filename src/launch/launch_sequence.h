#pragma once
#include <windows.h>

#include "environment/launcher_files.h"
#include "launch/launch_context.h"

// The whole start-up, from the command line to the exit code.
int RunLaunchSequence(HINSTANCE instance, int showCommand, const BuiltinTexts& builtins);

// Steps 1 to 9, shared by a start and the check: the command line, the
// bootstrap, the options, the product identity, the data folders, the main
// DLL's path and the switches. `check` acts on no option and creates nothing.
void PrepareLaunch(LaunchContext& context, const BuiltinTexts& builtins, bool check);
