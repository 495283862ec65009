#include "environment/preload_modules.h"

void LoadPreloadedModules(const wchar_t*, const wchar_t*) {}
