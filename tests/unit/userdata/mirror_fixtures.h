#pragma once
// Files with chosen last-write times, and whole folder trees to compare.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace mirror_fixtures {

constexpr uint64_t kShipped = 133'000'000'000'000'000ull;  // a last-write time in 100 ns units

inline void SetLastWrite(const std::wstring& path, uint64_t time) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &ft));
  CloseHandle(file);
}

inline uint64_t LastWrite(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

inline void PutFile(const std::wstring& path, const std::string& content, uint64_t time = kShipped) {
  testing_support::WriteTextFile(path, content);
  SetLastWrite(path, time);
}

inline void CollectTree(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out.push_back(prefix + name + L"\\");
      CollectTree(folder + L"\\" + name, prefix + name + L"\\", out);
    } else {
      out.push_back(prefix + name);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

using Entries = std::vector<std::wstring>;

// Every entry below `folder`, relative, sorted; folders end with a backslash.
inline Entries Tree(const std::wstring& folder) {
  Entries entries;
  CollectTree(folder, L"", entries);
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace mirror_fixtures
