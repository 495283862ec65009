#include "environment/preload_modules.h"

#include "common/module_lookup.h"
#include "environment/list_section.h"

void LoadPreloadedModules(const wchar_t* iniPath, const wchar_t* searchPath) {
  ReadListSection(L"\\PreLoadedModules", iniPath, [searchPath](const wchar_t* name, const wchar_t*) {
    // Found along the search path only, under exactly the name written; the
    // module stays loaded for good.
    LoadAlongSearchPath(searchPath, name);
  });
}
