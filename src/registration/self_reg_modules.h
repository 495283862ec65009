#pragma once

// Registers (or unregisters) every module of "\SelfRegModules" in file
// order; what happens to one module never stops the list.
void RunSelfRegModules(const wchar_t* iniPath, const wchar_t* searchPath, bool unregisterMode);

// Check mode: looks every module of "\SelfRegModules" up along the search
// path and reads from its file which entry points it exports; loads nothing
// and calls nothing. Problems: a module not found, a file that is not a
// 64-bit module, and a module that exports neither CSDllInstallW nor the
// server entry point of the mode (CSDllRegisterServerW, or
// CSDllUnRegisterServerW when `unregisterMode` is set).
void CheckSelfRegModules(const wchar_t* iniPath, const wchar_t* searchPath, bool unregisterMode = false);

namespace Starter {
// 1 when the module registered; otherwise 0 and a line for the debugger.
// The entry's value is handed on but has no effect.
int RegisterModule(const wchar_t* name, const wchar_t* value, const wchar_t* searchPath);
// 1 when the uninstall calls succeeded, else CSDllUnRegisterServerW's status, else 0.
int UnregisterModule(const wchar_t* name, const wchar_t* value, const wchar_t* searchPath);
}  // namespace Starter
