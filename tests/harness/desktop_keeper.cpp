// Keeps Wine's desktop process alive while the tests run. Wine starts that
// process for the first program that needs the desktop, and the process
// inherits that program's standard handles; when the program is a test run
// by ctest, the desktop process holds ctest's output pipe, and ctest waits
// for it in vain. Started by scripts/test with its standard handles on
// /dev/null before any test, this program is the desktop's first user: a
// hidden window, then a message loop until the Wine server is stopped.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"StarterTestDesktopKeeper";
  RegisterClassW(&windowClass);
  CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
