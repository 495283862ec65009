#pragma once
#include <cstddef>

// One entry of a list section: the text up to its first "=" and the rest.
using ListEntryHandler = void (*)(const wchar_t* name, const wchar_t* value, void* context);

// Hands the entries of a list section of the launcher INI file to `handler`,
// in file order. Lines beginning with "@=" are not entries. Returns the
// number of entries handed on (0: missing file or section, or no memory).
size_t ReadListSection(const wchar_t* section, const wchar_t* iniPath, ListEntryHandler handler, void* context);

// The same with any callable taking (name, value).
template <typename Fn>
size_t ReadListSection(const wchar_t* section, const wchar_t* iniPath, Fn&& fn) {
  return ReadListSection(
      section, iniPath,
      [](const wchar_t* name, const wchar_t* value, void* context) { (*static_cast<Fn*>(context))(name, value); },
      &fn);
}
