#pragma once
#include <windows.h>

#include "environment/launcher_files.h"

// Check mode (STARTER_CHECK set): runs everything of a start in the given
// mode that only reads, and reports it with every problem found, each fatal
// (the start would end with a message box) or a warning, on standard output
// and in the trace, whether or not either can be written. Creates, writes,
// deletes, registers and starts nothing, shows no dialog, and loads no module
// of the application but the OEM information library. 0 when a start would
// reach RunAppW with everything found, 1 with warnings only, 2 when it would
// end with a message box.
int RunCheckSequence(HINSTANCE instance, const BuiltinTexts& builtins);
