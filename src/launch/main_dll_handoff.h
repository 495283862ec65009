#pragma once
#include "launch/launch_context.h"

// Loads the main DLL from g_mainDllPath, tells it the start screen's thread,
// composes the final command line and calls RunAppW; its result is
// context.exitCode. Fatal conditions end the process (messages 9 and 10).
void HandOffToMainDll(LaunchContext& context);

// argLine + " /_CSIniFileName_:\"" + iniPath + "\"" in a heap text of
// argLineCapacity + 520 characters; empty owner when it cannot be allocated.
platform::HeapText ComposeFinalCommandLine(const wchar_t* argLine, size_t argLineCapacity, const wchar_t* iniPath);
