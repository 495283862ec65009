#include "environment/module_resolution.h"

#include "common/limits.h"

#include "platform/environment.h"
#include "platform/heap_text.h"
#include "platform/modules.h"
#include "platform/system_folders.h"

namespace {

bool IsAbsolute(const wchar_t* path) {
  if (!path || !path[0]) return false;
  if (path[0] == L'\\' && path[1] == L'\\') return true;  // UNC or device path
  return path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

// Appends the absolute entries of a ";" list, each followed by ";".
void AppendAbsoluteEntries(text::Span out, const wchar_t* list) {
  const wchar_t* entry = list;
  while (entry && *entry) {
    const wchar_t* end = entry;
    while (*end && *end != L';') ++end;
    wchar_t folder[MAX_PATH];
    if (end - entry < MAX_PATH && text::CopyN(folder, entry, static_cast<size_t>(end - entry)) && IsAbsolute(folder)) {
      text::Append(out, folder);
      text::Append(out, L";");
    }
    entry = *end ? end + 1 : end;
  }
}

}  // namespace

size_t ResolveModulePath(const wchar_t* name, const wchar_t* launcherFolder, text::Span out) {
  text::Clear(out);
  if (!name || !*name) return 0;
  if (IsAbsolute(name)) return text::Copy(out, name) ? text::Length(out.data) : 0;

  constexpr size_t kEnvironmentChars = 32768;
  platform::HeapText path = platform::AllocateText(kEnvironmentChars);
  platform::HeapText places = platform::AllocateText(kEnvironmentChars + 3 * MAX_PATH + 8);
  if (!path || !places) return 0;
  text::Span list(places.get(), kEnvironmentChars + 3 * MAX_PATH + 8);
  wchar_t folder[MAX_PATH];
  if (launcherFolder && IsAbsolute(launcherFolder) && text::Copy(folder, launcherFolder)) {
    text::Append(list, folder);
    text::Append(list, L";");
  }
  if (platform::SystemFolder(folder)) {
    text::Append(list, folder);
    text::Append(list, L";");
  }
  if (platform::WindowsFolder(folder)) {
    text::Append(list, folder);
    text::Append(list, L";");
  }
  text::Span pathSpan(path.get(), kEnvironmentChars);
  if (platform::ReadEnvironment(L"PATH", pathSpan) < kEnvironmentChars) AppendAbsoluteEntries(list, path.get());
  return platform::SearchAlongPath(places.get(), name, out);
}

HMODULE LoadModuleSafely(const wchar_t* name) {
  wchar_t launcherFolder[kPathChars] = {};
  platform::GetModulePath(nullptr, launcherFolder);
  if (wchar_t* slash = text::FindLast(launcherFolder, L'\\')) *slash = L'\0';
  wchar_t path[kLongPathChars];
  if (ResolveModulePath(name, launcherFolder, path) == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return platform::LoadModule(path);
}
