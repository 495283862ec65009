// The launcher's exports for the application (see starter.def for the ordinals).
#include <windows.h>

#include "launch/launch_context.h"

void AddModuleToTrace() {}

extern "C" HMODULE GetMainDllInstance() { return g_mainDll; }

extern "C" const wchar_t* GetMainDllNameW() { return g_mainDllPath; }
