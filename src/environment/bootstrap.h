#pragma once
#include <windows.h>

#include "environment/launcher_files.h"
#include "platform/text.h"

// Removes the inherited Qt plug-in path, locates the launcher's files,
// composes and publishes the search path, checks the display and finds the
// OEM information library. 1 when it completes, 0 after a failed display check.
int RunBootstrap(HINSTANCE instance, const BuiltinTexts& builtins, text::Span mainDllName, text::Span oemLibraryPath,
                 text::Span iniPath, text::Span searchPath);

// The same for a given module path (the executable's whole path, however
// long). A path that is empty or does not fit 260 characters gives no search
// path and no INI path: nothing is published, and the libraries are looked
// for only where ResolveModulePath looks.
int RunBootstrapAt(HINSTANCE instance, const wchar_t* modulePath, const BuiltinTexts& builtins,
                   text::Span mainDllName, text::Span oemLibraryPath, text::Span iniPath, text::Span searchPath);

// Puts the expanded template in front of PATH and into CS_WI_DIR_TREE, unless
// PATH already holds it. A PATH that would pass the system's limit keeps its
// old value while CS_WI_DIR_TREE is still set. True when PATH took it.
bool PublishSearchPath(const wchar_t* expandedTemplate);

// The bootstrap of check mode: the same steps and the same account, but a
// display the launcher cannot use is reported as a problem (0) instead of
// ending the start. Like the real one it sets PATH and CS_WI_DIR_TREE, in
// this process only, so that every later lookup sees what a start would.
int CheckBootstrap(HINSTANCE instance, const BuiltinTexts& builtins, text::Span mainDllName, text::Span oemLibraryPath,
                   text::Span iniPath, text::Span searchPath);
int CheckBootstrapAt(HINSTANCE instance, const wchar_t* modulePath, const BuiltinTexts& builtins,
                     text::Span mainDllName, text::Span oemLibraryPath, text::Span iniPath, text::Span searchPath);

// Ends the launch with message 14 on a display of 4 bits per pixel or less;
// false when that message could not be shown (the launch must not go on).
bool CheckDisplay();
// True for a display of more than 4 bits per pixel; reports the depth.
bool IsDisplayUsable();
