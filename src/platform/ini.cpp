#include "platform/ini.h"

#include <windows.h>

namespace platform {

size_t ReadIniValue(const wchar_t* file, const wchar_t* section, const wchar_t* key, text::Span out) noexcept {
  if (out.capacity == 0) return 0;
  return GetPrivateProfileStringW(section, key, L"", out.data, static_cast<DWORD>(out.capacity), file);
}

size_t ReadIniSection(const wchar_t* file, const wchar_t* section, wchar_t* buffer, size_t chars) noexcept {
  if (chars == 0) return 0;
  return GetPrivateProfileSectionW(section, buffer, static_cast<DWORD>(chars), file);
}

size_t ReadIniSectionNames(const wchar_t* file, wchar_t* buffer, size_t chars) noexcept {
  return GetPrivateProfileSectionNamesW(buffer, static_cast<DWORD>(chars), file);
}

namespace {

struct IniValue {
  const wchar_t* section;
  const wchar_t* key;
  const wchar_t* value;
};

bool WriteValue(const wchar_t* file, const void* context) noexcept {
  const auto* v = static_cast<const IniValue*>(context);
  bool written = WritePrivateProfileStringW(v->section, v->key, v->value, file) != FALSE;
  DWORD error = GetLastError();
  // The system may keep the file it wrote: this lets it go before the file is renamed.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
  SetLastError(error);
  return written;
}

}  // namespace

PlaceResult UpdateIniValue(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                           const wchar_t* value) noexcept {
  const IniValue v{section, key, value};
  return PlaceEdited(file, WriteValue, &v);
}

}  // namespace platform
