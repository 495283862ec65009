#include "platform/message_format.h"

#include <windows.h>

namespace platform {

size_t FormatFromString(const wchar_t* format, const wchar_t* const* inserts, text::Span out) noexcept {
  text::Clear(out);
  if (out.capacity == 0) return 0;
  DWORD written = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format, 0, 0, out.data,
                                 static_cast<DWORD>(out.capacity),
                                 reinterpret_cast<va_list*>(const_cast<wchar_t**>(inserts)));
  // A failed expansion may leave part of a result behind.
  if (written == 0 || written >= out.capacity) {
    text::Clear(out);
    return 0;
  }
  out.data[written] = L'\0';
  return written;
}

}  // namespace platform
