#include "platform/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace platform {

int ShowMessageBox(const wchar_t* message, const wchar_t* caption, unsigned style) noexcept {
  return MessageBoxW(nullptr, message, caption, style);
}

int LoadResourceString(HINSTANCE instance, unsigned id, text::Span out) noexcept {
  text::Clear(out);
  return LoadStringW(instance, id, out.data, static_cast<int>(out.capacity));
}

void DebugOutput(const wchar_t* line) noexcept { OutputDebugStringW(line); }

int EchoText(const wchar_t* message) noexcept {
  int result = fputws(message, stdout);
  if (result >= 0) result = fputwc(L'\n', stdout) == WEOF ? -1 : static_cast<int>(wcslen(message) + 1);
  return result;
}

void EchoAndExit(const wchar_t* message, int exitCode) noexcept {
  EchoText(message);
  fflush(stdout);
  _fcloseall();
  exit(exitCode);
}

namespace {

int ScreenBitsPerPixel() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 0;
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return bits;
}

DisplayBitsSource g_displayBits = ScreenBitsPerPixel;

}  // namespace

int DisplayBitsPerPixel() noexcept { return g_displayBits(); }

void SetDisplayBitsSourceForTesting(DisplayBitsSource source) noexcept {
  g_displayBits = source ? source : ScreenBitsPerPixel;
}

}  // namespace platform
