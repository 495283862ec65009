#include "platform/registry.h"

#include <cstring>

namespace platform {

UniqueHKey OpenRegistryKey(HKEY root, const wchar_t* path, REGSAM access) noexcept {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, access, &key) != ERROR_SUCCESS) return UniqueHKey();
  return UniqueHKey(key);
}

UniqueHKey CreateRegistryKey(HKEY root, const wchar_t* path, REGSAM access) noexcept {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return UniqueHKey();
  }
  return UniqueHKey(key);
}

bool QueryRegistryValue(HKEY key, const wchar_t* name, void* buffer, unsigned long bytes) noexcept {
  DWORD size = bytes;
  return RegQueryValueExW(key, name, nullptr, nullptr, static_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS;
}

bool QueryRegistryText(HKEY key, const wchar_t* name, text::Span out) noexcept {
  text::Clear(out);
  if (out.capacity == 0) return false;
  unsigned long bytes = static_cast<unsigned long>(out.capacity * sizeof(wchar_t));
  if (!QueryRegistryValue(key, name, out.data, bytes) || out.data[out.capacity - 1] != L'\0') {
    text::Clear(out);
    return false;
  }
  return true;
}

bool SetRegistryText(HKEY key, const wchar_t* name, const wchar_t* value) noexcept {
  DWORD bytes = static_cast<DWORD>((text::Length(value) + 1) * sizeof(wchar_t));
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes) == ERROR_SUCCESS;
}

bool DeleteRegistryValue(HKEY key, const wchar_t* name) noexcept {
  return RegDeleteValueW(key, name) == ERROR_SUCCESS;
}

bool EnumRegistrySubkey(HKEY key, unsigned long index, text::Span name) noexcept {
  text::Clear(name);
  DWORD chars = static_cast<DWORD>(name.capacity);
  return RegEnumKeyExW(key, index, name.data, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace platform
