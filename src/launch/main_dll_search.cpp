#include "launch/main_dll_search.h"

#include "common/module_lookup.h"
#include "common/trace.h"

void FindMainDll(const wchar_t* searchPath, const wchar_t* mainDllName, text::Span mainDllPath) {
  if (FindAlongSearchPath(searchPath, mainDllName, mainDllPath) > 0) return;
  text::Copy(mainDllPath, mainDllName);
  trace::Line(L"main DLL %s: not on the search path; when it is loaded it will be looked for along the search path "
              L"as platform selection leaves it, beside the launcher and in the system folders",
              mainDllName);
}

void FormTranslationFilePath(const wchar_t* mainDllPath, text::Span out) {
  text::Copy(out, mainDllPath);
  if (wchar_t* dot = text::FindLast(out.data, L'.')) *dot = L'\0';
  // A path that leaves no room for the extension is cut before it, so the
  // name always ends in ".wld".
  size_t room = out.capacity - 1 - text::Length(out.data);
  if (room < 4) out.data[out.capacity - 5] = L'\0';
  text::Append(out, L".wld");
}

// Empty rather than the current folder or a cut path.
void FormModuleDir(text::Span moduleDir) { LauncherFolder(moduleDir); }
