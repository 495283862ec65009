// Stand-in for a preloaded module: logs its own file name when it is loaded.
// [preload] Refuse names a file name whose load fails (its DllMain says no).
#include <windows.h>

#include <string>

#include "standin_common.h"

namespace {

std::wstring OwnFileName(HMODULE self) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self, path, MAX_PATH);
  std::wstring full = path;
  return full.substr(full.rfind(L'\\') + 1);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  std::wstring name = OwnFileName(instance);
  if (_wcsicmp(standin::Setting(instance, L"preload", L"Refuse").c_str(), name.c_str()) == 0) {
    standin::Log(instance, L"preload.refused", name);
    return FALSE;
  }
  standin::Log(instance, L"preload.attach", name);
  return TRUE;
}

extern "C" int PreloadStandin() { return 1; }
