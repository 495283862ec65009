#include "environment/search_path.h"

#include "environment/ini_values.h"
#include "common/limits.h"
#include "common/module_lookup.h"
#include "common/trace.h"
#include "platform/environment.h"
#include "platform/modules.h"
#include "platform/ui.h"

namespace {

constexpr unsigned kTemplateStringId = 1;
constexpr size_t kPathAffixChars = 780;
const wchar_t kStarter[] = L"Starter";

// The built-in template, or string 1 of the string table for "*"; false when
// there is none (or it is longer than a template may be).
bool BaseTemplate(HINSTANCE instance, const wchar_t* builtin, text::Span templateText) {
  if (!text::Equal(builtin, L"*")) return text::Copy(templateText, builtin);
  wchar_t loaded[kTemplateChars + 1];
  int length = platform::LoadResourceString(instance, kTemplateStringId, loaded);
  if (length <= 0) {
    trace::Line(L"search-path template: none: the built-in template is \"*\" and the string table has no string 1: "
                L"no search path");
    return false;
  }
  if (static_cast<size_t>(length) >= templateText.capacity) {
    trace::Problem(L"search-path template: string 1 of the string table is longer than %d characters: no search path",
                   static_cast<int>(templateText.capacity - 1));
    return false;
  }
  return text::Copy(templateText, loaded);
}

// Where the composed template came from, for the trace.
void TraceComposed(const wchar_t* builtin, bool prefix, bool suffix, const wchar_t* templateText) {
  const wchar_t* base = text::Equal(builtin, L"*") ? L"string 1 of the string table" : L"the built-in template";
  trace::Line(L"search-path template from %s%s%s: %s", prefix ? L"PathPrefix, " : L"", base,
              suffix ? L", PathSuffix" : L"", templateText);
}

// "%1 C:\App, %2 ..." with "" for an empty insert.
void TraceInserts(const wchar_t* const inserts[8]) {
  wchar_t line[8 * (kPathChars + 8)] = {};
  text::Span span(line);
  for (int i = 0; i < 8; ++i) {
    wchar_t one[kPathChars + 8];
    text::Format(one, L"%s%%%d %s", i ? L", " : L"", i + 1, inserts[i][0] ? inserts[i] : L"\"\"");
    text::Append(span, one);
  }
  trace::Line(L"inserts: %s", line);
}

}  // namespace

bool ComposeSearchPath(HINSTANCE instance, const BuiltinTexts& builtins, const wchar_t* iniPath, text::Span templateText) {
  text::Clear(templateText);
  wchar_t base[kTemplateChars];
  if (!BaseTemplate(instance, builtins.searchPathTemplate, base)) return false;
  if (ReadWholeIniValue(iniPath, kStarter, L"Path", templateText) > 0) {
    trace::Line(L"search-path template from Starter Path (PathPrefix and PathSuffix are not read): %s",
                templateText.data);
    return true;
  }

  wchar_t prefix[kPathAffixChars];
  wchar_t suffix[kPathAffixChars];
  bool fits = true;
  bool hasPrefix = ReadWholeIniValue(iniPath, kStarter, L"PathPrefix", prefix) > 0;
  if (hasPrefix) {
    trace::Line(L"Starter PathPrefix: %s", prefix);
    fits = text::Append(templateText, prefix) && text::Append(templateText, L";");
  }
  fits = fits && text::Append(templateText, base);
  bool hasSuffix = ReadWholeIniValue(iniPath, kStarter, L"PathSuffix", suffix) > 0;
  if (hasSuffix) {
    trace::Line(L"Starter PathSuffix: %s", suffix);
    fits = fits && text::Append(templateText, L";") && text::Append(templateText, suffix);
  }
  // A template cut short would end in a cut folder: none is better.
  if (!fits) {
    text::Clear(templateText);
    trace::Problem(L"search-path template: PathPrefix, the template and PathSuffix together are longer than %d "
                   L"characters: no search path",
                   static_cast<int>(templateText.capacity - 1));
    return false;
  }
  if (trace::On()) TraceComposed(builtins.searchPathTemplate, hasPrefix, hasSuffix, templateText.data);
  return true;
}

bool FormFolderInserts(const wchar_t* modulePath, text::Span one, text::Span two, text::Span three) {
  platform::CurrentFolder(three);
  text::Clear(one);
  text::Clear(two);
  // An empty path, or one that did not fit, is no path without a backslash:
  // the current folder never stands in for it.
  if (!IsWholeLauncherPath(modulePath)) return false;
  if (text::FindLast(modulePath, L'\\')) {
    LauncherFolderOf(modulePath, two);
  } else {
    platform::CurrentFolderFromLibrary(two);
  }
  text::Copy(one, two.data);
  if (wchar_t* slash = text::FindLast(one.data, L'\\')) *slash = L'\0';
  return true;
}

void ExpandPathInsertsFor(const wchar_t* modulePath, text::Span textBuffer, const wchar_t* const inserts4to8[5]) {
  wchar_t iniInserts[5][kIniInsertChars];
  for (size_t i = 0; i < 5; ++i) {
    if (!text::Copy(iniInserts[i], inserts4to8[i])) {  // cut to 31 characters
      trace::Problem(L"Starter %%%d is longer than %d characters: cut to %s", static_cast<int>(i) + 4,
                     static_cast<int>(kIniInsertChars - 1), iniInserts[i]);
    }
  }
  wchar_t one[kPathChars], two[kPathChars], three[kPathChars];
  if (!FormFolderInserts(modulePath, one, two, three)) {
    text::Clear(textBuffer);
    trace::Line(L"no %%1 and %%2: the launcher's path is not whole: no search path");
    return;
  }
  const wchar_t* inserts[8] = {one, two, three, iniInserts[0], iniInserts[1], iniInserts[2], iniInserts[3], iniInserts[4]};
  if (trace::On()) {
    TraceInserts(inserts);
    platform::SetLastErrorCode(0);
  }
  wchar_t output[kTemplateChars];
  size_t written = FormatWithInserts(output, textBuffer.data, inserts);
  if (trace::On()) {
    if (written > 0) {
      trace::Line(L"expanded search path: %s", output);
    } else {
      wchar_t why[kPathChars];
      if (!textBuffer.data[0]) {
        trace::Line(L"expanded search path: \"\" (the template is empty)");
      } else if (ExplainFailedExpansion(textBuffer.data, platform::LastError(), why)) {
        trace::Problem(L"search path: none: the expansion of the template failed: %s", why);
      } else {
        trace::Line(L"expanded search path: \"\" (%s)", why);
      }
    }
  }
  // A failed expansion empties the text.
  if (!text::Copy(textBuffer, output)) text::Clear(textBuffer);
}
