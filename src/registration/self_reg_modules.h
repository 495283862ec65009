#pragma once

// Registers (or unregisters) every module of "\SelfRegModules".
void RunSelfRegModules(const wchar_t* iniPath, const wchar_t* searchPath, bool unregisterMode);

namespace Starter {
int RegisterModule(const wchar_t* name, const wchar_t* value, const wchar_t* searchPath);
int UnregisterModule(const wchar_t* name, const wchar_t* value, const wchar_t* searchPath);
}  // namespace Starter
