#include "platform/shell_folders.h"

#include <windows.h>
#include <shlobj.h>

namespace platform {

bool ShellFolderPath(int csidl, text::Span out) noexcept {
  text::Clear(out);
  wchar_t path[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return false;
  if (!text::Copy(out, path)) {
    text::Clear(out);
    return false;
  }
  return true;
}

}  // namespace platform
