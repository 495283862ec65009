#include "platform/text.h"

#include <cstdio>
#include <cwchar>

namespace text {

size_t Length(const wchar_t* text) noexcept { return text ? wcslen(text) : 0; }

void Clear(Span out) noexcept {
  for (size_t i = 0; i < out.capacity; ++i) out.data[i] = L'\0';
}

bool CopyN(Span out, const wchar_t* source, size_t count) noexcept {
  if (out.capacity == 0) return false;
  size_t i = 0;
  for (; source && i < count && source[i] != L'\0'; ++i) {
    if (i + 1 >= out.capacity) {
      out.data[i] = L'\0';
      return false;
    }
    out.data[i] = source[i];
  }
  out.data[i] = L'\0';
  return true;
}

bool Copy(Span out, const wchar_t* source) noexcept {
  return CopyN(out, source, static_cast<size_t>(-1));
}

bool Append(Span out, const wchar_t* source) noexcept {
  size_t used = 0;
  while (used < out.capacity && out.data[used] != L'\0') ++used;
  if (used >= out.capacity) {  // not terminated: make it so and report the cut
    if (out.capacity) out.data[out.capacity - 1] = L'\0';
    return false;
  }
  return Copy(Span(out.data + used, out.capacity - used), source);
}

int FormatV(Span out, const wchar_t* format, va_list args) noexcept {
  if (out.capacity == 0) return -1;
  // _vsnwprintf is the system C library's: "%s" is a wide text in wide formats.
  // It writes at most count characters and leaves the terminator to us.
  int written = _vsnwprintf(out.data, out.capacity - 1, format, args);
  out.data[out.capacity - 1] = L'\0';
  if (written < 0 || static_cast<size_t>(written) >= out.capacity) return -1;
  out.data[written] = L'\0';
  return written;
}

int Format(Span out, const wchar_t* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  int written = FormatV(out, format, args);
  va_end(args);
  return written;
}

const wchar_t* FindLast(const wchar_t* text, wchar_t ch) noexcept {
  return text ? wcsrchr(text, ch) : nullptr;
}

wchar_t* FindLast(wchar_t* text, wchar_t ch) noexcept { return text ? wcsrchr(text, ch) : nullptr; }

bool Contains(const wchar_t* haystack, const wchar_t* needle) noexcept {
  return haystack && needle && wcsstr(haystack, needle) != nullptr;
}

bool Equal(const wchar_t* a, const wchar_t* b) noexcept { return wcscmp(a ? a : L"", b ? b : L"") == 0; }

bool StartsWith(const wchar_t* text, const wchar_t* prefix) noexcept {
  return text && prefix && wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

}  // namespace text
