#include "environment/list_section.h"

#include "common/trace.h"
#include "platform/heap_text.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace {

constexpr size_t kStepChars = 8192;
constexpr size_t kMaxAttempts = 19;
constexpr size_t kEntryChars = 260;
constexpr size_t kShownChars = 60;

// Names the line by its beginning: the whole may be thousands of characters.
void TraceSkippedLine(const wchar_t* section, const wchar_t* line) {
  wchar_t shown[kShownChars + 1];
  text::CopyN(shown, line, kShownChars);
  trace::Problem(L"%s: an entry of %d characters, longer than %d, is skipped: %s...", section,
                 static_cast<int>(text::Length(line)), static_cast<int>(kEntryChars - 1), shown);
}

}  // namespace

size_t ReadListSection(const wchar_t* section, const wchar_t* iniPath, ListEntryHandler handler, void* context) {
  platform::HeapText buffer;
  size_t read = 0;
  bool fits = false;
  for (size_t attempt = 1; attempt <= kMaxAttempts && !fits; ++attempt) {
    size_t chars = attempt * kStepChars;
    buffer.reset();
    buffer = platform::AllocateText(chars);
    if (!buffer) {
      trace::Line(L"%s: no memory for a buffer of %d characters: read as empty", section, static_cast<int>(chars));
      return 0;
    }
    read = platform::ReadIniSection(iniPath, section, buffer.get(), chars);
    fits = read < chars - 2;
    // The lines end within the buffer whatever the reader left in it.
    buffer.get()[chars - 2] = L'\0';
    buffer.get()[chars - 1] = L'\0';
  }
  if (read == 0 || buffer.get()[0] == L'\0') return 0;

  size_t handed = 0;
  for (const wchar_t* line = buffer.get(); *line; line += text::Length(line) + 1) {
    // A section that outgrew the last buffer is handed on as far as it fit;
    // its last line there may have been cut by the buffer's end.
    if (!fits && line[text::Length(line) + 1] == L'\0') {
      trace::Problem(L"%s does not fit %d characters: %d entries are read, the rest of the section is passed over",
                     section, static_cast<int>(kMaxAttempts * kStepChars), static_cast<int>(handed));
      break;
    }
    // Lines longer than the work buffer are skipped: a cut name or value
    // could name another module or folder.
    wchar_t entry[kEntryChars];
    if (!text::Copy(entry, line)) {
      if (trace::On()) TraceSkippedLine(section, line);
      continue;
    }
    if (entry[0] == L'@' && entry[1] == L'=') continue;
    const wchar_t* value = L"";
    for (wchar_t* c = entry; *c; ++c) {
      if (*c == L'=') {
        *c = L'\0';
        value = c + 1;
        break;
      }
    }
    handler(entry, value, context);
    ++handed;
  }
  return handed;
}
