#include "startscreen/joined_text.h"

#include "platform/text.h"

platform::HeapText JoinTexts(std::initializer_list<const wchar_t*> parts) noexcept {
  size_t chars = 1;
  for (const wchar_t* part : parts) chars += text::Length(part);
  platform::HeapText joined = platform::AllocateText(chars);
  if (!joined) return joined;
  text::Span out(joined.get(), chars);
  for (const wchar_t* part : parts) {
    if (part) text::Append(out, part);
  }
  return joined;
}
