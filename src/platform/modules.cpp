#include "platform/modules.h"

namespace platform {

size_t GetModulePath(HMODULE module, text::Span out) noexcept {
  if (out.capacity == 0) return 0;
  DWORD length = GetModuleFileNameW(module, out.data, static_cast<DWORD>(out.capacity));
  if (length == 0 || length >= out.capacity) {
    out.data[0] = L'\0';
    return 0;
  }
  return length;
}

size_t SearchAlongPath(const wchar_t* searchPath, const wchar_t* fileName, text::Span out) noexcept {
  if (out.capacity == 0) return 0;
  out.data[0] = L'\0';
  if (!searchPath || !*searchPath || !fileName || !*fileName) return 0;
  DWORD length = SearchPathW(searchPath, fileName, nullptr, static_cast<DWORD>(out.capacity), out.data, nullptr);
  if (length == 0 || length >= out.capacity) {
    out.data[0] = L'\0';
    return 0;
  }
  return length;
}

HMODULE LoadModule(const wchar_t* path) noexcept { return LoadLibraryW(path); }

void ReleaseModule(HMODULE module) noexcept { FreeLibrary(module); }

void* FindExport(HMODULE module, const char* name) noexcept {
  return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

HMODULE FindLoadedModule(const wchar_t* name) noexcept { return GetModuleHandleW(name); }

unsigned long LastError() noexcept { return GetLastError(); }

void RemoveCurrentFolderFromDllSearch() noexcept { SetDllDirectoryW(L""); }

}  // namespace platform
