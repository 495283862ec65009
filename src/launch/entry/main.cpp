// Entry point of the launcher executables.
#include <windows.h>

#include "launch/entry/builtin_texts.h"
#include "launch/launch_sequence.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int showCommand) {
  return RunLaunchSequence(instance, showCommand, GetBuiltinTexts());
}
