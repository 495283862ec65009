#include "launch/launch_sequence.h"

#include "common/fatal_error.h"
#include "common/trace.h"
#include "environment/platform_selection.h"
#include "environment/preload_modules.h"
#include "launch/launch_context.h"
#include "launch/main_dll_handoff.h"
#include "launch/prepare_launch.h"
#include "launch/product_identity.h"
#include "launch/start_screen_params.h"
#include "registration/self_reg_modules.h"
#include "startscreen/start_screen.h"
#include "userdata/registry_state.h"
#include "userdata/user_data_mirror.h"

namespace {

void StartTheStartScreen(LaunchContext& context) {
  StartScreenTexts texts;
  StartScreenParams params = FillStartScreenParams(context, texts);
  context.startScreenThreadId = LaunchStartScreen(params, context.searchPath, context.startScreenProcess);
  SetFatalErrorStartScreen(context.startScreenThreadId, context.startScreenProcess.get());
}

}  // namespace

int RunLaunchSequence(HINSTANCE instance, int showCommand, const BuiltinTexts& builtins) {
  LaunchContext context;
  context.instance = instance;
  context.showCommand = showCommand;
  PrepareLaunch(context, builtins, false);

  if (!context.unregisterMode) {
    trace::EnterPhase(trace::Phase::kRegistry);
    UpgradePromptInputs prompt{instance, context.productTitle, context.translationFilePath};
    context.userDataDirChanged = ReadUserDataState(context.productKey, context.userDataDir, context.registerMode, prompt);
  }
  if (!context.registerMode) {
    if (!context.unregisterMode) {
      trace::EnterPhase(trace::Phase::kStartScreen);
      StartTheStartScreen(context);
    }
    trace::EnterPhase(trace::Phase::kMirror);
    MirrorUserData(UserDataMirrorInputs{context.productKey, context.iniPath, context.moduleDir, context.userDataDir,
                                        context.unregisterMode});
    if (!context.unregisterMode) {
      if (text::Contains(context.searchPath, L"%5")) {
        trace::EnterPhase(trace::Phase::kPlatform);
        SelectPlatform(context.searchPath, context.iniPath, context.userDataDir, context.configName, context.platformName);
      }
      trace::EnterPhase(trace::Phase::kPreload);
      LoadPreloadedModules(context.iniPath, context.searchPath);
      trace::EnterPhase(trace::Phase::kHandOff);
      HandOffToMainDll(context);
    }
  }
  if (context.registerMode || context.unregisterMode) {
    trace::EnterPhase(trace::Phase::kRegistration);
    RunSelfRegModules(context.iniPath, context.searchPath, context.unregisterMode);
    context.exitCode = 0;
    trace::Result(L"%s: the self-registering modules were handled (see the register lines)",
                  context.unregisterMode ? L"unregister mode" : L"register mode");
  }
  CloseProductIdentity(context);
  SetFatalErrorStartScreen(0, nullptr);  // the process handle goes with the context
  trace::End(context.exitCode);
  return context.exitCode;
}
