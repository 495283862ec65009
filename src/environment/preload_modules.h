#pragma once

// Loads the modules of "\PreLoadedModules" found along the search path, in
// file order; they stay loaded.
void LoadPreloadedModules(const wchar_t* iniPath, const wchar_t* searchPath);
