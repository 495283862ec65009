// Template expansion with the message-insert syntax ("%1".."%99", "%%", ...).
#include "environment/search_path.h"

#include "platform/message_format.h"

namespace {

// Inserts run from %1 to %99; a "*" width or precision would take further
// entries as numbers, so formats with "*" are refused below.
constexpr size_t kInsertLimit = 99;
constexpr size_t kMaxFormatDigits = 4;
// What the system reports for an expansion that gave no characters at all
// (ERROR_NO_WORK_DONE, which not every SDK header names).
constexpr unsigned long kNoWorkDone = 235;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Skips up to `limit` digits; false when there are more.
bool SkipDigits(const wchar_t*& p, size_t limit) {
  size_t count = 0;
  while (IsDigit(*p)) {
    if (++count > limit) return false;
    ++p;
  }
  return true;
}

// A "!format!" part is accepted only as a text conversion: flags, a width and
// a precision in digits, an optional size letter, then "s" or "S". Every
// insert is a text; a number, a pointer or a "*" conversion would read the
// text's address as something else (or, for "*", the next entries as well).
bool IsTextFormat(const wchar_t*& p) {
  while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0') ++p;
  if (!SkipDigits(p, kMaxFormatDigits)) return false;
  if (*p == L'.') {
    ++p;
    if (!SkipDigits(p, kMaxFormatDigits)) return false;
  }
  if (*p == L'h' || *p == L'l' || *p == L'w') ++p;
  if (*p != L's' && *p != L'S') return false;
  ++p;
  return *p == L'!';
}

// The first insert whose format part is not a text conversion ("%1!d!"),
// pointing at its "%"; null when every one is.
const wchar_t* FirstRefusedFormat(const wchar_t* templateText) {
  for (const wchar_t* p = templateText; *p; ++p) {
    if (*p != L'%') continue;
    const wchar_t* insert = p;
    ++p;
    if (*p == L'\0') return nullptr;  // a lone "%" at the end: the expansion itself fails
    if (*p < L'1' || *p > L'9') continue;  // "%%", "%n", "%0", "%!" and the like
    ++p;
    if (IsDigit(*p)) ++p;  // at most two digits name an insert
    if (*p != L'!') {
      --p;
      continue;
    }
    ++p;
    if (!IsTextFormat(p)) return insert;
  }
  return nullptr;
}

bool HasOnlyTextFormats(const wchar_t* templateText) { return FirstRefusedFormat(templateText) == nullptr; }

}  // namespace

size_t FormatWithInserts(text::Span out, const wchar_t* templateText, const wchar_t* const inserts[8]) {
  text::Clear(out);
  if (!templateText || !HasOnlyTextFormats(templateText)) return 0;
  // Every insert the template can name has a text: those beyond the eight
  // given are empty.
  const wchar_t* all[kInsertLimit];
  for (size_t i = 0; i < kInsertLimit; ++i) all[i] = i < 8 && inserts[i] ? inserts[i] : L"";
  return platform::FormatFromString(templateText, all, out);
}

bool ExplainFailedExpansion(const wchar_t* templateText, unsigned long error, text::Span why) {
  text::Clear(why);
  if (const wchar_t* insert = FirstRefusedFormat(templateText)) {
    // Names the insert with its format, up to the closing "!" where there is one.
    const wchar_t* end = insert + 1;
    while (*end && *end != L'!') ++end;
    if (*end) ++end;
    while (*end && *end != L'!') ++end;
    if (*end) ++end;
    wchar_t shown[64];
    text::CopyN(shown, insert, static_cast<size_t>(end - insert));
    text::Format(why, L"the insert %s has a format other than a text (only flags, width, precision and s)", shown);
    return true;
  }
  if (error == ERROR_INVALID_PARAMETER) {
    text::Copy(why, L"the system refuses the template (a lone \"%\" at the end, or another sequence it cannot expand)");
  } else if (error == ERROR_INSUFFICIENT_BUFFER || error == ERROR_MORE_DATA) {
    text::Copy(why, L"the result would be longer than 8319 characters");
  } else if (error == 0 || error == kNoWorkDone) {
    text::Copy(why, L"the template expands to an empty text");
    return false;
  } else {
    text::Format(why, L"the system's error %lu", error);
  }
  return true;
}
