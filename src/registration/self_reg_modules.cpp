#include "registration/self_reg_modules.h"

#include "environment/list_section.h"

void RunSelfRegModules(const wchar_t* iniPath, const wchar_t* searchPath, bool unregisterMode) {
  // Each module's outcome is its own affair: the next entry follows regardless.
  ReadListSection(L"\\SelfRegModules", iniPath, [&](const wchar_t* name, const wchar_t* value) {
    if (unregisterMode) {
      Starter::UnregisterModule(name, value, searchPath);
    } else {
      Starter::RegisterModule(name, value, searchPath);
    }
  });
}
