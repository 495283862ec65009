#include "registration/self_reg_module.h"
#include "registration/self_reg_modules.h"

namespace Starter {
namespace {

// Call 1 ("user") and call 3 (no scope) decide; call 2 does not.
bool UninstallForUnregistration(const SelfRegModule& module) {
  int32_t userScope = module.install(module.launcherPath, 0, 0, L"user");
  module.install(module.launcherPath, 0, 0, L"");
  int32_t emptyScope = module.install(module.launcherPath, 0, 0, L"");
  return emptyScope >= 0 || userScope >= 0;
}

}  // namespace

// Unregistration is silent: installers run it on their way out.
int UnregisterModule(const wchar_t* name, const wchar_t*, const wchar_t* searchPath) {
  SelfRegModule module;
  if (LoadSelfRegModule(name, searchPath, module) != SelfRegLoad::kLoaded) return 0;
  if (module.install && UninstallForUnregistration(module)) return 1;
  ServerFn unregisterServer = FindServerEntryPoint(module.module, "CSDllUnRegisterServerW");
  return unregisterServer ? unregisterServer(module.launcherPath, 0) : 0;
}

}  // namespace Starter
