#pragma once
#include <cstddef>

// Loads the modules of "\PreLoadedModules" found along the search path, in
// file order; they stay loaded.
void LoadPreloadedModules(const wchar_t* iniPath, const wchar_t* searchPath);

// Check mode: looks each entry up along the search path and loads nothing.
// Returns the number of entries not found (each one a problem).
size_t CheckPreloadedModules(const wchar_t* iniPath, const wchar_t* searchPath);
