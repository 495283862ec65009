#pragma once
// What registration and unregistration share: a listed module, loaded from
// the search path, and its entry points.
#include <windows.h>

#include <cstdint>

#include "common/limits.h"

namespace Starter {

// Every entry point receives the launcher's own path and a zero first; a
// negative status means failure.
using InstallFn = int32_t (*)(const wchar_t* launcherPath, intptr_t zero, int32_t install, const wchar_t* scope);
using ServerFn = int32_t (*)(const wchar_t* launcherPath, intptr_t zero);

struct SelfRegModule {
  HMODULE module = nullptr;  // stays loaded for the life of the process
  wchar_t launcherPath[kPathChars] = {};
  InstallFn install = nullptr;  // CSDllInstallW, when exported
};

enum class SelfRegLoad { kLoaded, kModuleMissing, kNoLauncherPath };

// Finds `name` along the absolute entries of `searchPath` only and loads
// exactly the file found; then the launcher's own path and CSDllInstallW.
SelfRegLoad LoadSelfRegModule(const wchar_t* name, const wchar_t* searchPath, SelfRegModule& out);

ServerFn FindServerEntryPoint(HMODULE module, const char* exportName);

}  // namespace Starter
