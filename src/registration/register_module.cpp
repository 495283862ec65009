#include "common/trace.h"
#include "platform/ui.h"
#include "registration/self_reg_module.h"
#include "registration/self_reg_modules.h"

namespace Starter {
namespace {

// One line for an attached debugger, written in three pieces: the name
// stands exactly as the entry gives it. `reason` is the ending's own text,
// which the trace's outcome line repeats.
void ReportRegisterFailure(const wchar_t* name, const wchar_t* ending, const wchar_t* reason) {
  platform::DebugOutput(L"Starter::RegisterModule(\"");
  platform::DebugOutput(name);
  platform::DebugOutput(ending);
  trace::Line(L"self-registering module %s: not registered: %s", name, reason);
}

// Calls 1 to 3 prepare the module; only calls 4 (no scope) and 5 ("user")
// decide.
bool InstallForRegistration(const SelfRegModule& module) {
  CallInstall(module, 1, 1, L"user");
  CallInstall(module, 2, 0, L"");
  CallInstall(module, 3, 0, L"");
  int32_t emptyScope = CallInstall(module, 4, 1, L"");
  int32_t userScope = CallInstall(module, 5, 1, L"user");
  bool registered = emptyScope >= 0 || userScope >= 0;
  trace::Line(registered ? L"self-registering module %s: CSDllInstallW calls 4 and 5 returned %d and %d: registered"
                         : L"self-registering module %s: CSDllInstallW calls 4 and 5 returned %d and %d: both "
                           L"failed, the register entry point decides",
              module.name, emptyScope, userScope);
  return registered;
}

}  // namespace

int RegisterModule(const wchar_t* name, const wchar_t*, const wchar_t* searchPath) {
  SelfRegModule module;
  SelfRegLoad load = LoadSelfRegModule(name, searchPath, module);
  if (load == SelfRegLoad::kModuleMissing) {
    ReportRegisterFailure(name, L"\") - unable to load module\r\n", L"unable to load module");
    return 0;
  }
  if (load != SelfRegLoad::kLoaded) {
    trace::Line(L"self-registering module %s: not registered: the launcher's own path cannot be had", name);
    return 0;
  }
  if (module.install && InstallForRegistration(module)) return 1;

  ServerFn registerServer = FindServerEntryPoint(module, "CSDllRegisterServerW");
  if (!registerServer) {
    ReportRegisterFailure(name, L"\") - unable to find register entry point\r\n",
                          L"unable to find register entry point");
    return 0;
  }
  if (CallServer(module, registerServer, "CSDllRegisterServerW") >= 0) {
    trace::Line(L"self-registering module %s: registered by CSDllRegisterServerW", name);
    return 1;
  }
  ReportRegisterFailure(name, L"\") - registering failed\r\n", L"registering failed");
  return 0;
}

}  // namespace Starter
