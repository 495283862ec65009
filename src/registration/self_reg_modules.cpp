#include "registration/self_reg_modules.h"

#include "common/trace.h"
#include "environment/list_section.h"

void RunSelfRegModules(const wchar_t* iniPath, const wchar_t* searchPath, bool unregisterMode) {
  // Each module's outcome is its own affair: the next entry follows regardless.
  size_t entries = ReadListSection(L"\\SelfRegModules", iniPath, [&](const wchar_t* name, const wchar_t* value) {
    if (unregisterMode) {
      Starter::UnregisterModule(name, value, searchPath);
    } else {
      Starter::RegisterModule(name, value, searchPath);
    }
  });
  if (entries == 0) trace::Line(L"no self-registering modules listed in \\SelfRegModules of %s", iniPath);
}
