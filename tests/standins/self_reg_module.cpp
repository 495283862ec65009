// Stand-in for a self-registering module: each entry point logs its call
// with every argument and returns the status its settings name. Settings,
// in the section named after the module's file name (for example [a.dll]):
//   Install<n> / Install   result of the n-th CSDllInstallW call / of any
//   Register, Unregister   results of the two server entry points
// Unset results are 0 (success). Which entry points exist depends on the
// variant's .def file.
#include <windows.h>

#include <cstdint>
#include <string>

#include "standin_common.h"

namespace {

HMODULE g_self = nullptr;
int g_installCalls = 0;

std::wstring FileName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(g_self, path, MAX_PATH);
  std::wstring full = path;
  return full.substr(full.rfind(L'\\') + 1);
}

int Result(const std::wstring& key, int call) {
  std::wstring section = FileName();
  std::wstring numbered = standin::Setting(g_self, section.c_str(), (key + std::to_wstring(call)).c_str());
  if (!numbered.empty()) return static_cast<int>(wcstol(numbered.c_str(), nullptr, 0));
  return standin::SettingInt(g_self, section.c_str(), key.c_str(), 0);
}

std::wstring Text(const wchar_t* text) { return text ? L"\"" + std::wstring(text) + L"\"" : L"<null>"; }

int32_t Logged(const std::wstring& call, int32_t result) {
  standin::Log(g_self, L"selfreg.call", FileName() + L" " + call + L" -> " + std::to_wstring(result));
  return result;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

extern "C" int32_t CSDllInstallW(const wchar_t* launcherPath, intptr_t zero, int32_t install, const wchar_t* scope) {
  int call = ++g_installCalls;
  return Logged(L"CSDllInstallW(" + Text(launcherPath) + L", " + std::to_wstring(zero) + L", " +
                    std::to_wstring(install) + L", " + Text(scope) + L")",
                Result(L"Install", call));
}

extern "C" int32_t CSDllRegisterServerW(const wchar_t* launcherPath, intptr_t zero) {
  return Logged(L"CSDllRegisterServerW(" + Text(launcherPath) + L", " + std::to_wstring(zero) + L")",
                Result(L"Register", 0));
}

extern "C" int32_t CSDllUnRegisterServerW(const wchar_t* launcherPath, intptr_t zero) {
  return Logged(L"CSDllUnRegisterServerW(" + Text(launcherPath) + L", " + std::to_wstring(zero) + L")",
                Result(L"Unregister", 0));
}

// Present in every variant, so that a module "without entry points" is still a module with exports.
extern "C" int StandinSelfRegUnrelated() { return 0; }
