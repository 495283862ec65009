#include "environment/ini_values.h"

#include "common/trace.h"
#include "platform/heap_text.h"
#include "platform/ini.h"

size_t ReadWholeIniValue(const wchar_t* file, const wchar_t* section, const wchar_t* key, text::Span out) {
  text::Clear(out);
  // One character more than the caller's buffer tells a value that fits
  // exactly from one that was cut.
  size_t probeChars = out.capacity + 1;
  platform::HeapText probe = platform::AllocateText(probeChars);
  if (!probe) return 0;
  size_t length = platform::ReadIniValue(file, section, key, text::Span(probe.get(), probeChars));
  if (length == 0) return 0;
  if (length >= out.capacity) {
    trace::Problem(L"%s %s is longer than %d characters: counts as not set", section, key,
                   static_cast<int>(out.capacity - 1));
    return 0;
  }
  text::Copy(out, probe.get());
  return length;
}
