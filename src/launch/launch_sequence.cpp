#include "launch/launch_sequence.h"

#include "common/fatal_error.h"
#include "common/trace.h"
#include "environment/bootstrap.h"
#include "environment/platform_selection.h"
#include "environment/preload_modules.h"
#include "launch/check_sequence.h"
#include "launch/command_line.h"
#include "launch/launch_context.h"
#include "launch/main_dll_handoff.h"
#include "launch/main_dll_search.h"
#include "launch/product_identity.h"
#include "launch/start_screen_params.h"
#include "launch/switch_parser.h"
#include "platform/modules.h"
#include "registration/self_reg_modules.h"
#include "startscreen/start_screen.h"
#include "userdata/data_folders.h"
#include "userdata/registry_state.h"
#include "userdata/user_data_mirror.h"

wchar_t g_userDataDir[kPathChars] = {};
wchar_t g_commonDataDir[kPathChars] = {};

namespace {

const wchar_t* CompanyName(const LaunchContext& context) {
  return context.oemInfo ? oem::Text(context.oemInfo, oem::kGetCompanyName) : nullptr;
}

void StartTheStartScreen(LaunchContext& context) {
  StartScreenTexts texts;
  StartScreenParams params = FillStartScreenParams(context, texts);
  context.startScreenThreadId = LaunchStartScreen(params, context.searchPath, context.startScreenProcess);
  SetFatalErrorStartScreen(context.startScreenThreadId, context.startScreenProcess.get());
}

}  // namespace

namespace {

void ReportSwitches(const LaunchContext& context) {
  if (!trace::On()) return;
  trace::Line(L"switches: -p %s; -r %s; -b %s; -a %s", context.profileName[0] ? context.profileName : L"(none)",
              context.configName[0] ? context.configName : L"(none)",
              context.platformName[0] ? context.platformName : L"(none)",
              context.ddeAppName[0] ? context.ddeAppName : L"(none)");
}

}  // namespace

void PrepareLaunch(LaunchContext& context, const BuiltinTexts& builtins, bool check) {
  trace::EnterPhase(trace::Phase::kStart);
  CaptureArgLine(context);
  trace::EnterPhase(trace::Phase::kBootstrap);
  if (check) {
    // It reports a display it cannot use and goes on.
    CheckBootstrap(context.instance, builtins, context.mainDllName, context.oemLibraryPath, context.iniPath,
                   context.searchPath);
  } else {
    RunBootstrap(context.instance, builtins, context.mainDllName, context.oemLibraryPath, context.iniPath,
                 context.searchPath);
  }
  trace::EnterPhase(trace::Phase::kOptions);
  ScanOptions(context, !check);
  trace::EnterPhase(trace::Phase::kIdentity);
  LoadProductIdentity(context);
  trace::EnterPhase(trace::Phase::kUserData);
  // The check composes the same folders and creates none of them.
  auto compose = check ? CheckDataFolder : ComposeDataFolder;
  compose(DataFolderKind::kUser, CompanyName(context), context.productTitle, text::Span(g_userDataDir));
  compose(DataFolderKind::kCommon, CompanyName(context), context.productTitle, text::Span(g_commonDataDir));
  trace::EnterPhase(trace::Phase::kIdentity);
  FormProductKey(context);
  FindMainDll(context.searchPath, context.mainDllName, g_mainDllPath);
  FormTranslationFilePath(g_mainDllPath, context.translationFilePath);
  FormModuleDir(context.moduleDir);
  trace::Line(L"main DLL path: %s; translation file: %s; launcher folder: %s", g_mainDllPath,
              context.translationFilePath, context.moduleDir[0] ? context.moduleDir : L"(none)");
  trace::EnterPhase(trace::Phase::kOptions);
  ParseSwitches(context.argLine.get(), context.profileName, context.configName, context.platformName,
                context.ddeAppName);
  ReportSwitches(context);
}

int RunLaunchSequence(HINSTANCE instance, int showCommand, const BuiltinTexts& builtins) {
  trace::Begin();
  if (trace::CheckMode()) return RunCheckSequence(instance, builtins);
  platform::RemoveCurrentFolderFromDllSearch();
  LaunchContext context;
  context.instance = instance;
  context.showCommand = showCommand;
  PrepareLaunch(context, builtins, false);

  if (!context.unregisterMode) {
    trace::EnterPhase(trace::Phase::kRegistry);
    UpgradePromptInputs prompt{instance, context.productTitle, context.translationFilePath};
    context.userDataDirChanged = ReadUserDataState(context.productKey, g_userDataDir, context.registerMode, prompt);
  }
  if (!context.registerMode) {
    if (!context.unregisterMode) {
      trace::EnterPhase(trace::Phase::kStartScreen);
      StartTheStartScreen(context);
    }
    trace::EnterPhase(trace::Phase::kMirror);
    MirrorUserData(UserDataMirrorInputs{context.productKey, context.iniPath, context.moduleDir, g_userDataDir,
                                        context.unregisterMode});
    if (!context.unregisterMode) {
      if (text::Contains(context.searchPath, L"%5")) {
        trace::EnterPhase(trace::Phase::kPlatform);
        SelectPlatform(context.searchPath, context.iniPath, g_userDataDir, context.configName, context.platformName);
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
  }
  CloseProductIdentity(context);
  SetFatalErrorStartScreen(0, nullptr);  // the process handle goes with the context
  trace::End(context.exitCode);
  return context.exitCode;
}
