#include "launch/check_sequence.h"

#include "environment/platform_selection.h"
#include "environment/preload_modules.h"

#include "common/module_exports.h"
#include "common/module_lookup.h"
#include "common/trace.h"
#include "launch/launch_sequence.h"
#include "launch/product_identity.h"
#include "launch/start_screen_params.h"
#include "registration/self_reg_modules.h"
#include "userdata/copy_to_appdata.h"
#include "userdata/registry_state.h"
#include "userdata/user_data_mirror.h"

namespace {

// The main DLL is read, never loaded: does the file found export RunAppW?
void CheckMainDll(const wchar_t* searchPath) {
  wchar_t found[kLongPathChars] = {};
  if (ResolveModuleSafely(g_mainDllPath, searchPath, found) == 0) {
    trace::Problem(L"main DLL %s: not found", g_mainDllPath);
    return;
  }
  switch (FindExportInFile(found, "RunAppW")) {
    case ExportAnswer::kExported:
      trace::Line(L"main DLL %s: exports RunAppW", found);
      break;
    case ExportAnswer::kNotExported:
      trace::Problem(L"main DLL %s: no export RunAppW (the start would end with message 10)", found);
      break;
    case ExportAnswer::kUnreadable:
      trace::Problem(L"main DLL %s: not a 64-bit module the system could load", found);
      break;
  }
}

}  // namespace

int RunCheckSequence(HINSTANCE instance, const BuiltinTexts& builtins) {
  LaunchContext context;
  context.instance = instance;
  PrepareLaunch(context, builtins, true);
  // Self-registering modules are looked up along the search path as the
  // bootstrap left it: registration never selects a platform.
  wchar_t bootstrapSearchPath[kSearchPathChars];
  text::Copy(bootstrapSearchPath, context.searchPath);

  trace::EnterPhase(trace::Phase::kRegistry);
  CheckUserDataState(context.productKey, g_userDataDir);

  trace::EnterPhase(trace::Phase::kStartScreen);
  StartScreenTexts texts;
  CheckStartScreen(FillStartScreenParams(context, texts), context.searchPath);

  // Every entry is checked, whether or not this start would mirror.
  trace::EnterPhase(trace::Phase::kMirror);
  CheckMirrorPlan(HKEY_CURRENT_USER, context.productKey, g_userDataDir);
  CheckCopyToAppData(context.iniPath, context.moduleDir, g_userDataDir);

  // The preloaded modules are looked up along the search path as platform
  // selection would leave it.
  wchar_t searchPath[kSearchPathChars];
  text::Copy(searchPath, context.searchPath);
  if (text::Contains(context.searchPath, L"%5")) {
    trace::EnterPhase(trace::Phase::kPlatform);
    CheckPlatform(context.searchPath, context.iniPath, g_userDataDir, context.configName, context.platformName,
                  searchPath);
  }
  trace::EnterPhase(trace::Phase::kPreload);
  CheckPreloadedModules(context.iniPath, searchPath);

  trace::EnterPhase(trace::Phase::kRegistration);
  CheckSelfRegModules(context.iniPath, bootstrapSearchPath, context.unregisterMode);
  trace::EnterPhase(trace::Phase::kHandOff);
  CheckMainDll(searchPath);
  CloseProductIdentity(context);
  int exitCode = trace::ProblemCount() == 0 ? 0 : 1;
  trace::End(exitCode);
  return exitCode;
}
