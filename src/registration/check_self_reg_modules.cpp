#include "common/limits.h"
#include "common/module_exports.h"
#include "common/module_lookup.h"
#include "common/trace.h"
#include "environment/list_section.h"
#include "registration/self_reg_modules.h"

namespace {

const wchar_t* Presence(ExportAnswer answer) { return answer == ExportAnswer::kExported ? L"present" : L"missing"; }

// The same lookup as the registration's, and the entry points read from the
// file instead of the loaded module.
void CheckSelfRegModule(const wchar_t* name, const wchar_t* searchPath, bool unregisterMode) {
  wchar_t path[kPathChars];
  if (FindAlongSearchPath(searchPath, name, path) == 0) {
    trace::Problem(L"self-registering module %s: not found along the search path", name);
    return;
  }
  trace::Line(L"self-registering module %s: found at %s (not loaded in check mode)", name, path);
  ExportAnswer install = FindExportInFile(path, "CSDllInstallW");
  if (install == ExportAnswer::kUnreadable) {
    trace::Problem(L"self-registering module %s: %s cannot be read as a 64-bit module", name, path);
    return;
  }
  ExportAnswer registerServer = FindExportInFile(path, "CSDllRegisterServerW");
  ExportAnswer unregisterServer = FindExportInFile(path, "CSDllUnRegisterServerW");
  trace::Line(L"self-registering module %s: CSDllInstallW %s, CSDllRegisterServerW %s, CSDllUnRegisterServerW %s",
              name, Presence(install), Presence(registerServer), Presence(unregisterServer));
  ExportAnswer server = unregisterMode ? unregisterServer : registerServer;
  if (install != ExportAnswer::kExported && server != ExportAnswer::kExported) {
    trace::Problem(unregisterMode
                       ? L"self-registering module %s exports neither CSDllInstallW nor CSDllUnRegisterServerW: "
                         L"it cannot be unregistered"
                       : L"self-registering module %s exports neither CSDllInstallW nor CSDllRegisterServerW: it "
                         L"cannot be registered",
                   name);
  }
}

}  // namespace

void CheckSelfRegModules(const wchar_t* iniPath, const wchar_t* searchPath, bool unregisterMode) {
  size_t entries = ReadListSection(L"\\SelfRegModules", iniPath, [&](const wchar_t* name, const wchar_t*) {
    CheckSelfRegModule(name, searchPath, unregisterMode);
  });
  if (entries == 0) trace::Line(L"no self-registering modules listed in \\SelfRegModules of %s", iniPath);
}
