#include "environment/path_list.h"

#include <cstdint>
#include <cwchar>

#include "common/trace.h"
#include "platform/modules.h"

namespace {

bool RangeContains(const wchar_t* begin, size_t chars, const wchar_t* needle) {
  size_t needleLength = text::Length(needle);
  for (size_t i = 0; i + needleLength <= chars; ++i) {
    if (wcsncmp(begin + i, needle, needleLength) == 0) return true;
  }
  return false;
}

}  // namespace

bool CopyWholeEntries(text::Span out, const wchar_t* list) {
  text::Clear(out);
  if (out.capacity == 0) return false;
  size_t length = text::Length(list);
  if (length < out.capacity) return text::Copy(out, list);
  size_t keep = out.capacity - 1;
  while (keep > 0 && list[keep] != L';') --keep;
  text::CopyN(out, list, keep);
  return false;
}

bool FindEntryContaining(const wchar_t* list, const wchar_t* needle, text::Span out) {
  text::Clear(out);
  const wchar_t* entry = list;
  while (entry && *entry) {
    const wchar_t* end = entry;
    while (*end && *end != L';') ++end;
    size_t chars = static_cast<size_t>(end - entry);
    if (chars > 0 && RangeContains(entry, chars, needle)) {
      if (chars < out.capacity) return text::CopyN(out, entry, chars);
      text::Clear(out);
      return false;
    }
    entry = *end ? end + 1 : end;
  }
  text::Clear(out);
  return false;
}

platform::HeapText ReplaceLiteral(const wchar_t* source, const wchar_t* what, const wchar_t* with) {
  size_t whatLength = text::Length(what);
  size_t withLength = text::Length(with);
  size_t length = text::Length(source);
  size_t count = 0;
  if (whatLength > 0) {
    for (const wchar_t* p = source; (p = wcsstr(p, what)) != nullptr; p += whatLength) ++count;
  }
  size_t chars = length + 1;
  if (withLength > whatLength) {
    if (count > (SIZE_MAX / 2 - chars) / (withLength - whatLength)) return platform::HeapText();
    chars += count * (withLength - whatLength);
  }
  platform::HeapText result = platform::AllocateText(chars);
  if (!result) return result;
  wchar_t* to = result.get();
  for (const wchar_t* p = source; p && *p;) {
    if (whatLength > 0 && wcsncmp(p, what, whatLength) == 0) {
      for (size_t i = 0; i < withLength; ++i) *to++ = with[i];
      p += whatLength;
    } else {
      *to++ = *p++;
    }
  }
  *to = L'\0';
  return result;
}

platform::HeapText JoinTexts(const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d) {
  const wchar_t* parts[] = {a, b, c, d};
  size_t chars = 1;
  for (const wchar_t* part : parts) chars += text::Length(part);
  platform::HeapText result = platform::AllocateText(chars);
  if (!result) return result;
  text::Span span(result.get(), chars);
  for (const wchar_t* part : parts) {
    if (part) text::Append(span, part);
  }
  return result;
}

void TracePassedOverEntries(const wchar_t* what, const wchar_t* list) {
  if (!trace::On() || !list || !list[0]) return;
  // Room for every entry with its reason, even a list of nothing but ";".
  size_t chars = text::Length(list) * 12 + 64;
  platform::HeapText entry = platform::AllocateText(text::Length(list) + 1);
  platform::HeapText passed = platform::AllocateText(chars);
  if (!entry || !passed) return;
  text::Span out(passed.get(), chars);
  for (const wchar_t* start = list;;) {
    const wchar_t* end = start;
    while (*end && *end != L';') ++end;
    text::CopyN(text::Span(entry.get(), text::Length(list) + 1), start, static_cast<size_t>(end - start));
    if (!platform::IsAbsolutePath(entry.get())) {
      if (out.data[0]) text::Append(out, L", ");
      text::Append(out, entry.get()[0] ? entry.get() : L"\"\"");
      text::Append(out, entry.get()[0] ? L" (relative)" : L" (empty)");
    }
    if (!*end) break;
    start = end + 1;
  }
  if (out.data[0]) trace::Line(L"%s entries left out of PATH and passed over by lookups: %s", what, out.data);
}
