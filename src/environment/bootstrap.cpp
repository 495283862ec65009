#include "environment/bootstrap.h"

int RunBootstrap(HINSTANCE instance, const BuiltinTexts& builtins, text::Span mainDllName, text::Span oemLibraryPath,
                 text::Span iniPath, text::Span searchPath) {
  LocateLauncherFiles(instance, builtins, mainDllName, oemLibraryPath, iniPath);
  text::Clear(searchPath);
  return 1;
}
