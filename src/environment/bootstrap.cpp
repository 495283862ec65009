#include "environment/bootstrap.h"

#include "environment/environment_values.h"
#include "environment/path_list.h"
#include "environment/search_path.h"
#include "common/fatal_error.h"
#include "common/limits.h"
#include "common/module_lookup.h"
#include "platform/environment.h"
#include "platform/ini.h"
#include "platform/modules.h"
#include "platform/ui.h"

namespace {

constexpr int kFewestBitsRefused = 4;

// "%4".."%8" of section Starter; the key "%5" is read but insert 5 is always
// the text "%5", which platform selection replaces later.
void ReadIniInserts(const wchar_t* iniPath, wchar_t (&inserts)[5][kPathChars]) {
  const wchar_t* keys[5] = {L"%4", L"%5", L"%6", L"%7", L"%8"};
  for (size_t i = 0; i < 5; ++i) platform::ReadIniValue(iniPath, L"Starter", keys[i], inserts[i]);
  text::Copy(inserts[1], L"%5");
}

void FindOemLibrary(const wchar_t* expandedTemplate, text::Span oemLibraryPath) {
  wchar_t found[kPathChars];
  if (FindAlongSearchPath(expandedTemplate, oemLibraryPath.data, found) > 0) text::Copy(oemLibraryPath, found);
}

}  // namespace

bool PublishSearchPath(const wchar_t* expandedTemplate) {
  platform::HeapText previous = ReadWholeVariable(L"PATH");
  if (!previous || text::Contains(previous.get(), expandedTemplate)) return false;
  platform::HeapText path = JoinTexts(expandedTemplate, L";", previous.get());
  // A PATH the system cannot take keeps its old value; the modules still
  // learn the search path from CS_WI_DIR_TREE.
  bool published = path && PublishVariable(L"PATH", path.get());
  PublishVariable(L"CS_WI_DIR_TREE", expandedTemplate);
  return published;
}

bool CheckDisplay() {
  if (platform::DisplayBitsPerPixel() > kFewestBitsRefused) return true;
  FatalError(kStringUnsupportedDisplay, false);
  return false;
}

int RunBootstrapAt(HINSTANCE instance, const wchar_t* modulePath, const BuiltinTexts& builtins,
                   text::Span mainDllName, text::Span oemLibraryPath, text::Span iniPath, text::Span searchPath) {
  platform::PutEnvironment(L"QT_QPA_PLATFORM_PLUGIN_PATH=");
  LocateLauncherFilesAt(modulePath, builtins, mainDllName, oemLibraryPath, iniPath);

  wchar_t expanded[kTemplateChars] = {};
  text::Clear(searchPath);
  // A launcher path that could not be read whole gives no %1 and %2 to build
  // on: no search path then, rather than one of the current folder.
  if (IsWholeLauncherPath(modulePath) && ComposeSearchPath(instance, builtins, iniPath.data, expanded)) {
    wchar_t inserts[5][kPathChars] = {};
    ReadIniInserts(iniPath.data, inserts);
    const wchar_t* inserts4to8[5] = {inserts[0], inserts[1], inserts[2], inserts[3], inserts[4]};
    ExpandPathInsertsFor(modulePath, expanded, inserts4to8);
    PublishSearchPath(expanded);
    // A search path longer than its buffer keeps its leading whole entries.
    CopyWholeEntries(searchPath, expanded);
  }

  if (!CheckDisplay()) return 0;
  FindOemLibrary(expanded, oemLibraryPath);
  return 1;
}

int RunBootstrap(HINSTANCE instance, const BuiltinTexts& builtins, text::Span mainDllName, text::Span oemLibraryPath,
                 text::Span iniPath, text::Span searchPath) {
  platform::HeapText modulePath = platform::ModulePath(instance);
  return RunBootstrapAt(instance, modulePath ? modulePath.get() : L"", builtins, mainDllName, oemLibraryPath, iniPath,
                        searchPath);
}
