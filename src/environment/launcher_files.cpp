#include "environment/launcher_files.h"

#include "platform/modules.h"

// Placeholder until the built-in names are read: the INI file and the main
// DLL are named after the executable.
void LocateLauncherFiles(HINSTANCE instance, const BuiltinTexts& builtins, text::Span mainDllName,
                         text::Span oemLibraryPath, text::Span iniPath) {
  wchar_t modulePath[260];
  platform::GetModulePath(instance, modulePath);
  text::Copy(oemLibraryPath, builtins.oemLibraryName);
  text::Copy(iniPath, modulePath);
  if (wchar_t* dot = text::FindLast(iniPath.data, L'.')) text::Copy(text::Span(dot + 1, 4), L"ini");
  const wchar_t* slash = text::FindLast(modulePath, L'\\');
  text::Copy(mainDllName, slash ? slash + 1 : modulePath);
  if (wchar_t* dot = text::FindLast(mainDllName.data, L'.')) text::Copy(text::Span(dot + 1, 4), L"dll");
}
