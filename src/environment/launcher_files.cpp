#include "environment/launcher_files.h"

#include "common/module_lookup.h"
#include "platform/files.h"
#include "platform/modules.h"

namespace {

// `path` with the text after the last "." of its file name replaced by
// `extension`. A file name without any "." gets "." and the extension, so a
// dot in a folder name never decides. False (and `out` empty) when the result
// does not fit: a path cut short is never used.
bool WithExtension(text::Span out, const wchar_t* path, const wchar_t* extension) {
  text::Clear(out);
  const wchar_t* slash = text::FindLast(path, L'\\');
  const wchar_t* name = slash ? slash + 1 : path;
  const wchar_t* dot = text::FindLast(name, L'.');
  size_t keep = dot ? static_cast<size_t>(dot - path) + 1 : text::Length(path);
  bool fits = text::CopyN(out, path, keep) && (dot || text::Append(out, L".")) && text::Append(out, extension);
  if (!fits) text::Clear(out);
  return fits;
}

// A launcher INI file under the built-in name counts only when it exists and
// is not empty (a folder of that name has size 0).
bool IsUsableIniFile(const wchar_t* path) {
  platform::FoundEntry entry = platform::FindEntry(path);
  return entry.found && entry.size != 0;
}

}  // namespace

void LocateLauncherFilesAt(const wchar_t* modulePath, const BuiltinTexts& builtins, text::Span mainDllName,
                           text::Span oemLibraryPath, text::Span iniPath) {
  const wchar_t* slash = text::FindLast(modulePath, L'\\');
  const wchar_t* executableName = slash ? slash + 1 : modulePath;

  text::Copy(mainDllName, builtins.mainDllName);
  text::Copy(oemLibraryPath, builtins.oemLibraryName);

  // Without the whole module path there is nothing to derive the INI path
  // from: iniPath stays empty and every setting reads as not set.
  text::Clear(iniPath);
  bool whole = IsWholeLauncherPath(modulePath);
  bool chosen = false;
  if (whole && builtins.iniName[0] != L'*') {
    size_t folderChars = slash ? static_cast<size_t>(slash - modulePath) + 1 : 0;
    chosen = text::CopyN(iniPath, modulePath, folderChars) && text::Append(iniPath, builtins.iniName) &&
             IsUsableIniFile(iniPath.data);
  }
  if (!chosen) {
    text::Clear(iniPath);
    if (whole) WithExtension(iniPath, modulePath, L"ini");
  }

  // The name alone still counts when the folder is too long: the main DLL may
  // then be found by its name in the system folders or along PATH.
  if (text::Equal(builtins.mainDllName, L"*") &&
      (executableName[0] == L'\0' || !WithExtension(mainDllName, executableName, L"dll"))) {
    text::Clear(mainDllName);
  }
}

void LocateLauncherFiles(HINSTANCE instance, const BuiltinTexts& builtins, text::Span mainDllName,
                         text::Span oemLibraryPath, text::Span iniPath) {
  platform::HeapText modulePath = platform::ModulePath(instance);
  LocateLauncherFilesAt(modulePath ? modulePath.get() : L"", builtins, mainDllName, oemLibraryPath, iniPath);
}
