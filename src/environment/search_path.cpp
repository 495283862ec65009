#include "environment/search_path.h"

#include "environment/ini_values.h"
#include "common/limits.h"
#include "common/module_lookup.h"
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
  if (length <= 0 || static_cast<size_t>(length) >= templateText.capacity) return false;
  return text::Copy(templateText, loaded);
}

}  // namespace

bool ComposeSearchPath(HINSTANCE instance, const BuiltinTexts& builtins, const wchar_t* iniPath, text::Span templateText) {
  text::Clear(templateText);
  wchar_t base[kTemplateChars];
  if (!BaseTemplate(instance, builtins.searchPathTemplate, base)) return false;
  if (ReadWholeIniValue(iniPath, kStarter, L"Path", templateText) > 0) return true;

  wchar_t prefix[kPathAffixChars];
  wchar_t suffix[kPathAffixChars];
  bool fits = true;
  if (ReadWholeIniValue(iniPath, kStarter, L"PathPrefix", prefix) > 0) {
    fits = text::Append(templateText, prefix) && text::Append(templateText, L";");
  }
  fits = fits && text::Append(templateText, base);
  if (ReadWholeIniValue(iniPath, kStarter, L"PathSuffix", suffix) > 0) {
    fits = fits && text::Append(templateText, L";") && text::Append(templateText, suffix);
  }
  // A template cut short would end in a cut folder: none is better.
  if (!fits) text::Clear(templateText);
  return fits;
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
  for (size_t i = 0; i < 5; ++i) text::Copy(iniInserts[i], inserts4to8[i]);  // cut to 31 characters
  wchar_t one[kPathChars], two[kPathChars], three[kPathChars];
  if (!FormFolderInserts(modulePath, one, two, three)) {
    text::Clear(textBuffer);
    return;
  }
  const wchar_t* inserts[8] = {one, two, three, iniInserts[0], iniInserts[1], iniInserts[2], iniInserts[3], iniInserts[4]};
  wchar_t output[kTemplateChars];
  FormatWithInserts(output, textBuffer.data, inserts);
  // A failed expansion empties the text.
  if (!text::Copy(textBuffer, output)) text::Clear(textBuffer);
}

void ExpandPathInserts(HINSTANCE instance, text::Span textBuffer, const wchar_t* const inserts4to8[5]) {
  platform::HeapText modulePath = platform::ModulePath(instance);
  ExpandPathInsertsFor(modulePath ? modulePath.get() : L"", textBuffer, inserts4to8);
}
