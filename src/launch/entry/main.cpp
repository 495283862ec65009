// Entry point of the launcher executables.
#include <windows.h>

#include "launch/entry/builtin_texts.h"
#include "launch/run_launcher.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int showCommand) {
  return RunLauncher(instance, showCommand, GetBuiltinTexts());
}
