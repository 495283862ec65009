// Template expansion with message inserts: the documented rules, and no read
// or write beyond what the launcher supplies.
#include <gtest/gtest.h>

#include <string>

#include "environment/search_path.h"

namespace {

const wchar_t* const kInserts[8] = {L"C:\\A", L"C:\\A\\B", L"D:\\W", L"four", L"%5", L"six", L"seven", L"eight"};

struct Expansion {
  size_t written;
  std::wstring text;
};

Expansion Expand(const std::wstring& templateText, size_t capacity = 8320) {
  std::wstring buffer(capacity, L'#');
  size_t written = FormatWithInserts(text::Span(buffer.data(), capacity), templateText.c_str(), kInserts);
  return {written, buffer.c_str()};
}

TEST(FormatWithInserts, FollowsTheMessageInsertRules) {
  struct Case {
    const wchar_t* templateText;
    const wchar_t* expected;
  } cases[] = {
      {L"%2;%1\\lib;%3", L"C:\\A\\B;C:\\A\\lib;D:\\W"},
      {L"%2;%2\\%5;%1\\Common", L"C:\\A\\B;C:\\A\\B\\%5;C:\\A\\Common"},  // insert 5 is not scanned again
      {L"%4%6%7%8", L"foursixseveneight"},
      {L"%%", L"%"},
      {L"100%%", L"100%"},
      {L"a%nb", L"a\r\nb"},
      {L"ab%0cd", L"ab"},
      {L"%1!s!", L"C:\\A"},
      {L"[%4!6s!][%4!-6s!][%2!.4s!]", L"[  four][four  ][C:\\A]"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    Expansion e = Expand(c.templateText);
    EXPECT_EQ(e.text, c.expected) << c.templateText;
    EXPECT_EQ(e.written, e.text.size()) << c.templateText;
  }
}

TEST(FormatWithInserts, InsertsBeyondTheEighthExpandToNothing) {
  struct Case {
    const wchar_t* templateText;
    const wchar_t* expected;
  } cases[] = {
      {L"[%9]", L"[]"},
      {L"[%10][%42][%99]", L"[][][]"},
      {L"[%100]", L"[0]"},  // two digits at most: insert 10, then "0"
      {L"[%99!s!][%12!20s!]", L"[][                    ]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.templateText).text, c.expected) << c.templateText;
}

TEST(FormatWithInserts, FailsWithAnEmptyResultRatherThanReadOrWriteOutOfBounds) {
  const wchar_t* failing[] = {
      L"%1!d!",         // a number read from a text's address
      L"%1!p!",
      L"%1!n!",         // a write through the insert
      L"%1!*s!",        // width taken from the next entry
      L"%99!*.*s!",     // and beyond the last one
      L"%1!s",          // unclosed format
      L"%1!99999s!",    // a width with more digits than any result can hold
      L"%1!9000s!",     // a result longer than 8319 characters
      L"trailing %",    // a lone "%" at the end
  };
  for (const wchar_t* t : failing) {
    Expansion e = Expand(t);
    EXPECT_EQ(e.written, 0u) << t;
    EXPECT_EQ(e.text, L"") << t;
  }
}

TEST(FormatWithInserts, NeverWritesPastASmallOutputBuffer) {
  // The buffer is 10 characters of a larger block: the rest must stay as it was.
  std::wstring block(64, L'#');
  text::Span out(block.data(), 10);
  EXPECT_EQ(FormatWithInserts(out, L"%2;%1;%3", kInserts), 0u);
  EXPECT_EQ(block.substr(10), std::wstring(54, L'#'));
  EXPECT_EQ(std::wstring(block.c_str()), L"");
  // Nine characters fit a buffer of ten.
  EXPECT_EQ(FormatWithInserts(out, L"123456789", kInserts), 9u);
  EXPECT_STREQ(block.c_str(), L"123456789");
  EXPECT_EQ(FormatWithInserts(out, L"1234567890", kInserts), 0u);
}

}  // namespace
