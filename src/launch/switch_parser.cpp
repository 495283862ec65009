#include "launch/switch_parser.h"

namespace {

constexpr size_t kTokenChars = 260;

// The position lives across the loop only: the launcher parses once per process.
struct Tokenizer {
  const wchar_t* line;
  size_t position = 0;

  // Reads the next token into `token`; false when the line has ended.
  bool Next(wchar_t (&token)[kTokenChars]) {
    token[0] = L'\0';
    if (line[position] == L'\0') return false;
    while (line[position] == L' ') ++position;
    wchar_t delimiter = L' ';
    if (line[position] == L'"') {
      ++position;
      delimiter = L'"';
    }
    size_t length = 0;
    while (line[position] != delimiter && line[position] != L'\0') {
      if (length + 1 < kTokenChars) token[length++] = line[position];
      ++position;
    }
    token[length] = L'\0';
    if (delimiter == L'"' && line[position] == L'"') ++position;
    return true;
  }
};

}  // namespace

void ParseSwitches(const wchar_t* argLine, text::Span profileName, text::Span configName, text::Span platformName,
                   text::Span ddeAppName) {
  if (!argLine) return;
  Tokenizer tokenizer{argLine};
  text::Span* current = nullptr;
  wchar_t token[kTokenChars];
  while (tokenizer.Next(token) && token[0] != L'\0') {  // an empty token ends the parse
    if (token[0] == L'-' || token[0] == L'/') {
      switch (token[1]) {
        case L'a': case L'A': current = &ddeAppName; break;
        case L'b': case L'B': current = &platformName; break;
        case L'p': case L'P': current = &profileName; break;
        case L'r': case L'R': current = &configName; break;
        default: current = nullptr; break;
      }
    } else if (current) {
      text::Copy(*current, token);
      current = nullptr;
    }
  }
}
