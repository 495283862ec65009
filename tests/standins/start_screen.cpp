// Stand-in for ktstartscreen.exe: records how the launcher started it (its
// command line and arguments, the environment it inherited, its current
// folder and the id of its main thread) and ends at once.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "standin_common.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  HMODULE self = nullptr;  // the program's own folder, or STANDIN_DIR
  standin::Log(self, L"ss.thread_id", std::to_wstring(GetCurrentThreadId()));
  standin::Log(self, L"ss.cmdline", std::wstring(L"[") + GetCommandLineW() + L"]");
  int count = 0;
  if (wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
    standin::Log(self, L"ss.argc", std::to_wstring(count));
    for (int i = 1; i < count; ++i) standin::Log(self, L"ss.arg" + std::to_wstring(i), arguments[i]);
    LocalFree(arguments);
  }
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  standin::Log(self, L"ss.program", program);
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  standin::Log(self, L"ss.cwd", folder);
  for (const wchar_t* name : {L"PATH", L"CS_WI_DIR_TREE", L"CS_ADD_PATH", L"KTPROFILER"}) {
    standin::Log(self, std::wstring(L"ss.env.") + name, standin::EnvironmentValue(name));
  }
  standin::Log(self, L"ss.exit", L"0");
  return 0;
}
