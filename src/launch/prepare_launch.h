#pragma once
// What a start and the check share: steps 1 to 9 up to the switches.
#include "environment/launcher_files.h"
#include "launch/launch_context.h"

// The command line, the bootstrap, the options and switches, the product
// identity with the product key and the main DLL's path, the data folders. `check` acts on no
// option and creates nothing.
void PrepareLaunch(LaunchContext& context, const BuiltinTexts& builtins, bool check);
