#include "platform/environment.h"

#include <direct.h>
#include <stdlib.h>
#include <windows.h>

#include "platform/heap_text.h"

namespace platform {

bool PutEnvironment(const wchar_t* assignment) noexcept { return _wputenv(assignment) == 0; }

bool PutEnvironmentValue(const wchar_t* name, const wchar_t* value) noexcept {
  size_t chars = text::Length(name) + 1 + text::Length(value) + 1;
  HeapText assignment = AllocateText(chars);
  if (!assignment) return false;
  text::Span span(assignment.get(), chars);
  text::Copy(span, name);
  text::Append(span, L"=");
  text::Append(span, value);
  return PutEnvironment(assignment.get());
}

size_t ReadEnvironment(const wchar_t* name, text::Span out) noexcept {
  text::Clear(out);
  DWORD length = GetEnvironmentVariableW(name, out.data, static_cast<DWORD>(out.capacity));
  if (length >= out.capacity) {
    text::Clear(out);
    return length;
  }
  return length;
}

bool CurrentFolderFromLibrary(text::Span out) noexcept {
  text::Clear(out);
  return _wgetcwd(out.data, static_cast<int>(out.capacity)) != nullptr;
}

size_t CurrentFolder(text::Span out) noexcept {
  text::Clear(out);
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(out.capacity), out.data);
  if (length == 0 || length >= out.capacity) {
    text::Clear(out);
    return 0;
  }
  return length;
}

}  // namespace platform
