#include "platform/path_names.h"

#include <windows.h>

namespace platform {

bool NormalisedPath(const wchar_t* path, text::Span out) noexcept {
  text::Clear(out);
  if (out.capacity == 0) return false;
  DWORD length = GetFullPathNameW(path, static_cast<DWORD>(out.capacity), out.data, nullptr);
  if (length == 0 || length >= out.capacity) {
    text::Clear(out);
    return false;
  }
  return true;
}

bool IsSameOrBelow(const wchar_t* path, const wchar_t* folder) noexcept {
  size_t folderLength = text::Length(folder);
  while (folderLength > 0 && folder[folderLength - 1] == L'\\') --folderLength;  // "C:\" holds "C:\x" too
  if (folderLength == 0 || text::Length(path) < folderLength) return false;
  if (CompareStringOrdinal(path, static_cast<int>(folderLength), folder, static_cast<int>(folderLength), TRUE) !=
      CSTR_EQUAL) {
    return false;
  }
  return path[folderLength] == L'\0' || path[folderLength] == L'\\';
}

}  // namespace platform
