#include "launch/run_launcher.h"

#include "common/trace.h"
#include "launch/check_sequence.h"
#include "launch/launch_sequence.h"
#include "platform/modules.h"

int RunLauncher(HINSTANCE instance, int showCommand, const BuiltinTexts& builtins) {
  trace::Begin();
  // Before anything is loaded, in both modes: the check loads with the
  // search order of a start.
  platform::RemoveCurrentFolderFromDllSearch();
  if (trace::CheckMode()) return RunCheckSequence(instance, builtins);
  return RunLaunchSequence(instance, showCommand, builtins);
}
