#include "common/trace.h"
#include "registration/self_reg_module.h"
#include "registration/self_reg_modules.h"

namespace Starter {
namespace {

// Call 1 ("user") and call 3 (no scope) decide; call 2 does not.
bool UninstallForUnregistration(const SelfRegModule& module) {
  int32_t userScope = CallInstall(module, 1, 0, L"user");
  CallInstall(module, 2, 0, L"");
  int32_t emptyScope = CallInstall(module, 3, 0, L"");
  bool unregistered = emptyScope >= 0 || userScope >= 0;
  trace::Line(unregistered
                  ? L"self-registering module %s: CSDllInstallW calls 1 and 3 returned %d and %d: unregistered"
                  : L"self-registering module %s: CSDllInstallW calls 1 and 3 returned %d and %d: both failed, the "
                    L"unregister entry point decides",
              module.name, userScope, emptyScope);
  return unregistered;
}

}  // namespace

// Unregistration is silent: installers run it on their way out.
int UnregisterModule(const wchar_t* name, const wchar_t*, const wchar_t* searchPath) {
  SelfRegModule module;
  if (LoadSelfRegModule(name, searchPath, module) != SelfRegLoad::kLoaded) {
    trace::Line(L"self-registering module %s: not unregistered", name);
    return 0;
  }
  if (module.install && UninstallForUnregistration(module)) return 1;
  ServerFn unregisterServer = FindServerEntryPoint(module, "CSDllUnRegisterServerW");
  if (!unregisterServer) {
    trace::Line(L"self-registering module %s: not unregistered: no entry point to unregister it", name);
    return 0;
  }
  int32_t status = CallServer(module, unregisterServer, "CSDllUnRegisterServerW");
  trace::Line(status >= 0 ? L"self-registering module %s: unregistered by CSDllUnRegisterServerW"
                          : L"self-registering module %s: CSDllUnRegisterServerW failed (its status is not examined)",
              name);
  return status;
}

}  // namespace Starter
