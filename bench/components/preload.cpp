// A preloaded module for the benchmark: it only has to be loaded.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, void*) { return TRUE; }
