#include "platform/shell_folders.h"

#include <windows.h>
#include <shlobj.h>

namespace platform {

bool ShellFolderPath(int csidl, text::Span out, long& result) noexcept {
  text::Clear(out);
  wchar_t path[MAX_PATH] = {};
  result = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  if (result != S_OK) return false;
  if (!text::Copy(out, path)) {
    text::Clear(out);
    return false;
  }
  return true;
}

bool ShellFolderPath(int csidl, text::Span out) noexcept {
  long ignored = 0;
  return ShellFolderPath(csidl, out, ignored);
}

}  // namespace platform
