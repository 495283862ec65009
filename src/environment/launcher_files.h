#pragma once
#include <windows.h>

#include "platform/text.h"

// The texts built into each deliverable (unscrambled before the entry point).
struct BuiltinTexts {
  const wchar_t* iniName;             // "*..." derives the name from the executable
  const wchar_t* mainDllName;         // exactly "*": executable name with ".dll"
  const wchar_t* oemLibraryName;
  const wchar_t* searchPathTemplate;  // exactly "*": string 1 of the string table
};

// Fixes the launcher INI file's path and the names of the main DLL and the
// OEM information library.
void LocateLauncherFiles(HINSTANCE instance, const BuiltinTexts& builtins, text::Span mainDllName,
                         text::Span oemLibraryPath, text::Span iniPath);

// The same for a given module path (the executable's whole path, however
// long). An empty path or one that does not fit 260 characters gives no INI
// path; a main DLL name of "*" is still derived from the executable's name.
void LocateLauncherFilesAt(const wchar_t* modulePath, const BuiltinTexts& builtins, text::Span mainDllName,
                           text::Span oemLibraryPath, text::Span iniPath);
