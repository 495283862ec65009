#include "environment/launcher_files.h"

#include "common/module_lookup.h"
#include "common/trace.h"
#include "environment/ini_encoding.h"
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

// What stands under the built-in INI name. Only a file that is not empty
// counts (a folder of that name has size 0).
enum class BuiltinIni { kNotLooked, kTooLong, kMissing, kFolder, kEmpty, kUsable };

BuiltinIni LookAtBuiltinIni(const wchar_t* path) {
  platform::FoundEntry entry = platform::FindEntry(path);
  if (!entry.found) return BuiltinIni::kMissing;
  if (entry.isFolder) return BuiltinIni::kFolder;
  return entry.size == 0 ? BuiltinIni::kEmpty : BuiltinIni::kUsable;
}

const wchar_t* WhyDerived(BuiltinIni builtin) {
  switch (builtin) {
    case BuiltinIni::kNotLooked: return L"the built-in name begins with \"*\"";
    case BuiltinIni::kTooLong: return L"the built-in name beside the launcher would not fit 259 characters";
    case BuiltinIni::kMissing: return L"no file of the built-in name beside the launcher";
    case BuiltinIni::kFolder: return L"the built-in name beside the launcher is a folder";
    case BuiltinIni::kEmpty: return L"the file of the built-in name beside the launcher is empty";
    case BuiltinIni::kUsable: break;
  }
  return L"";
}

void TraceBuiltins(const BuiltinTexts& builtins) {
  trace::Line(L"built-in texts: INI name %s, main DLL name %s, OEM library name %s, search-path template %s",
              builtins.iniName, builtins.mainDllName, builtins.oemLibraryName, builtins.searchPathTemplate);
}

void TraceModulePath(const wchar_t* modulePath, bool whole) {
  if (whole) {
    trace::Line(L"launcher path: %s", modulePath);
  } else if (!modulePath[0]) {
    trace::Problem(L"launcher path: cannot be read: no INI file and no search path");
  } else {
    trace::Problem(L"launcher path: %s: %d characters, longer than 259: no INI file and no search path", modulePath,
                   static_cast<int>(text::Length(modulePath)));
  }
}

// The INI file chosen and why, and how it is encoded: the system reads only
// UTF-16 with a byte order mark and plain ASCII correctly.
void TraceIniFile(const wchar_t* iniPath, const BuiltinTexts& builtins, BuiltinIni builtin, bool whole) {
  if (!iniPath[0] && !whole) {
    trace::Line(L"INI file: none (no whole launcher path): every setting reads as not set");
    return;
  }
  if (!iniPath[0]) {
    trace::Problem(L"INI file: none: the name derived from the launcher's path would be longer than 259 characters: "
                   L"every setting reads as not set");
    return;
  }
  if (builtin == BuiltinIni::kUsable) {
    trace::Line(L"INI file: %s (the built-in name %s, found and not empty)", iniPath, builtins.iniName);
  } else {
    trace::Line(L"INI file: %s (derived from the launcher's name: %s)", iniPath, WhyDerived(builtin));
  }
  IniEncoding encoding = DetectIniEncoding(iniPath);
  // A missing file is named again as the cause of what follows from it (no
  // default platform).
  if (IsReadCorrectly(encoding)) {
    trace::Line(L"INI file %s: %s%s", iniPath, encoding == IniEncoding::kMissing ? L"" : L"exists; ",
                DescribeIniEncoding(encoding));
  } else {
    trace::Problem(L"INI file %s: exists; %s", iniPath, DescribeIniEncoding(encoding));
  }
}

void TraceMainDllName(const wchar_t* mainDllName, const BuiltinTexts& builtins) {
  if (!text::Equal(builtins.mainDllName, L"*")) {
    trace::Line(L"main DLL name: %s (the built-in name)", mainDllName);
  } else if (mainDllName[0]) {
    trace::Line(L"main DLL name: %s (derived from the launcher's name: the built-in name is \"*\")", mainDllName);
  } else {
    trace::Problem(L"main DLL name: none: the built-in name is \"*\" and the launcher's name cannot be read whole");
  }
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
  BuiltinIni builtin = BuiltinIni::kNotLooked;
  if (whole && builtins.iniName[0] != L'*') {
    size_t folderChars = slash ? static_cast<size_t>(slash - modulePath) + 1 : 0;
    builtin = text::CopyN(iniPath, modulePath, folderChars) && text::Append(iniPath, builtins.iniName)
                  ? LookAtBuiltinIni(iniPath.data)
                  : BuiltinIni::kTooLong;
  }
  if (builtin != BuiltinIni::kUsable) {
    text::Clear(iniPath);
    if (whole) WithExtension(iniPath, modulePath, L"ini");
  }

  // The name alone still counts when the folder is too long: the main DLL may
  // then be found by its name in the system folders or along PATH.
  if (text::Equal(builtins.mainDllName, L"*") &&
      (executableName[0] == L'\0' || !WithExtension(mainDllName, executableName, L"dll"))) {
    text::Clear(mainDllName);
  }

  if (!trace::On()) return;
  TraceBuiltins(builtins);
  TraceModulePath(modulePath, whole);
  TraceIniFile(iniPath.data, builtins, builtin, whole);
  TraceMainDllName(mainDllName.data, builtins);
}

void LocateLauncherFiles(HINSTANCE instance, const BuiltinTexts& builtins, text::Span mainDllName,
                         text::Span oemLibraryPath, text::Span iniPath) {
  platform::HeapText modulePath = platform::ModulePath(instance);
  LocateLauncherFilesAt(modulePath ? modulePath.get() : L"", builtins, mainDllName, oemLibraryPath, iniPath);
}
