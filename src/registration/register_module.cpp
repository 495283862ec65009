#include "platform/ui.h"
#include "registration/self_reg_module.h"
#include "registration/self_reg_modules.h"

namespace Starter {
namespace {

// One line for an attached debugger, written in three pieces: the name
// stands exactly as the entry gives it.
void ReportRegisterFailure(const wchar_t* name, const wchar_t* ending) {
  platform::DebugOutput(L"Starter::RegisterModule(\"");
  platform::DebugOutput(name);
  platform::DebugOutput(ending);
}

// Calls 1 to 3 prepare the module; only calls 4 (no scope) and 5 ("user")
// decide.
bool InstallForRegistration(const SelfRegModule& module) {
  module.install(module.launcherPath, 0, 1, L"user");
  module.install(module.launcherPath, 0, 0, L"");
  module.install(module.launcherPath, 0, 0, L"");
  int32_t emptyScope = module.install(module.launcherPath, 0, 1, L"");
  int32_t userScope = module.install(module.launcherPath, 0, 1, L"user");
  return emptyScope >= 0 || userScope >= 0;
}

}  // namespace

int RegisterModule(const wchar_t* name, const wchar_t*, const wchar_t* searchPath) {
  SelfRegModule module;
  SelfRegLoad load = LoadSelfRegModule(name, searchPath, module);
  if (load == SelfRegLoad::kModuleMissing) {
    ReportRegisterFailure(name, L"\") - unable to load module\r\n");
    return 0;
  }
  if (load != SelfRegLoad::kLoaded) return 0;
  if (module.install && InstallForRegistration(module)) return 1;

  ServerFn registerServer = FindServerEntryPoint(module.module, "CSDllRegisterServerW");
  if (!registerServer) {
    ReportRegisterFailure(name, L"\") - unable to find register entry point\r\n");
    return 0;
  }
  if (registerServer(module.launcherPath, 0) >= 0) return 1;
  ReportRegisterFailure(name, L"\") - registering failed\r\n");
  return 0;
}

}  // namespace Starter
