#include "registration/self_reg_module.h"

#include "common/module_lookup.h"
#include "platform/modules.h"

namespace Starter {

SelfRegLoad LoadSelfRegModule(const wchar_t* name, const wchar_t* searchPath, SelfRegModule& out) {
  out.module = LoadAlongSearchPath(searchPath, name);
  if (!out.module) return SelfRegLoad::kModuleMissing;
  if (platform::GetModulePath(nullptr, out.launcherPath) == 0) return SelfRegLoad::kNoLauncherPath;
  out.install = reinterpret_cast<InstallFn>(platform::FindExport(out.module, "CSDllInstallW"));
  return SelfRegLoad::kLoaded;
}

ServerFn FindServerEntryPoint(HMODULE module, const char* exportName) {
  return reinterpret_cast<ServerFn>(platform::FindExport(module, exportName));
}

}  // namespace Starter
