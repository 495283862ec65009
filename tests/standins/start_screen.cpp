// Stand-in for ktstartscreen.exe: records how the launcher started it (its
// command line and arguments, the environment it inherited, its current
// folder and the id of its main thread) and ends at once. With
// [startscreen] Stay=1 it shows a topmost window instead, as a start screen
// does, and runs its message loop until it is asked to quit ("ss.quit"), or
// at the latest after StayMs (default 60 s: "ss.timeout"), so that no test
// leaves it behind.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "standin_common.h"

namespace {

constexpr UINT_PTR kGiveUpTimer = 1;

LRESULT CALLBACK SplashProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kGiveUpTimer) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(1);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void StayUntilAskedToQuit(HMODULE self) {
  WNDCLASSW splashClass{};
  splashClass.lpfnWndProc = SplashProcedure;
  splashClass.hInstance = GetModuleHandleW(nullptr);
  splashClass.lpszClassName = L"StandinStartScreen";
  splashClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  RegisterClassW(&splashClass);
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"StandinStartScreen", L"Start screen",
                                WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, splashClass.hInstance,
                                nullptr);
  SetForegroundWindow(window);
  SetTimer(window, kGiveUpTimer, standin::SettingInt(self, L"startscreen", L"StayMs", 60000), nullptr);
  standin::Log(self, L"ss.window", window ? L"shown" : L"<none>");
  MSG message;
  int result;
  while ((result = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // WM_QUIT from outside carries 0; the one the timer's window posts, 1.
  bool askedToQuit = result == 0 && message.wParam == 0;
  standin::Log(self, askedToQuit ? L"ss.quit" : L"ss.timeout", askedToQuit ? L"WM_QUIT" : L"gave up");
  if (IsWindow(window)) DestroyWindow(window);
}

}  // namespace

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
  if (standin::SettingInt(self, L"startscreen", L"Stay", 0)) StayUntilAskedToQuit(self);
  standin::Log(self, L"ss.exit", L"0");
  return 0;
}
