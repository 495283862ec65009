#include "platform/system_folders.h"

#include <windows.h>

namespace platform {

bool SystemFolder(text::Span out) noexcept {
  text::Clear(out);
  UINT length = GetSystemDirectoryW(out.data, static_cast<UINT>(out.capacity));
  return length != 0 && length < out.capacity;
}

bool WindowsFolder(text::Span out) noexcept {
  text::Clear(out);
  UINT length = GetWindowsDirectoryW(out.data, static_cast<UINT>(out.capacity));
  return length != 0 && length < out.capacity;
}

}  // namespace platform
