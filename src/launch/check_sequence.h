#pragma once
#include <windows.h>

#include "environment/launcher_files.h"

// Check mode (STARTER_CHECK=1): runs everything of a start that only reads
// and reports it with every problem found, on standard output and in the
// trace. Creates, writes, deletes, registers and starts nothing, shows no
// dialog, and loads no module of the application but the OEM information
// library. 0 when a start would reach RunAppW with everything found, else 1.
int RunCheckSequence(HINSTANCE instance, const BuiltinTexts& builtins);
