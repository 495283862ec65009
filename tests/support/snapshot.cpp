#include "snapshot.h"

#include <vector>

namespace testing_support {
namespace {

void AddFolder(const std::wstring& base, const std::wstring& relative, std::map<std::wstring, std::wstring>& out) {
  WIN32_FIND_DATAW data{};
  std::wstring pattern = base + (relative.empty() ? L"" : L"\\" + relative) + L"\\*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = relative.empty() ? name : relative + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[path] = L"<folder>";
      AddFolder(base, path, out);
    } else {
      ULONGLONG size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      ULONGLONG time = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                       data.ftLastWriteTime.dwLowDateTime;
      out[path] = std::to_wstring(size) + L" " + std::to_wstring(time);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

std::wstring Hex(const BYTE* data, DWORD size) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring text;
  for (DWORD i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

void AddKey(HKEY key, const std::wstring& path, std::map<std::wstring, std::wstring>& out) {
  out[path + L"|"] = L"<key>";
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD nameChars = 16384;
    std::vector<BYTE> data(65536);
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueW(key, index, name, &nameChars, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    out[path + L"|" + name] = std::to_wstring(type) + L":" + Hex(data.data(), size);
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameChars = 256;
    if (RegEnumKeyExW(key, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
      AddKey(child, path.empty() ? name : path + L"\\" + name, out);
      RegCloseKey(child);
    }
  }
}

}  // namespace

std::map<std::wstring, std::wstring> SnapshotFolder(const std::wstring& folder) {
  std::map<std::wstring, std::wstring> out;
  AddFolder(folder, L"", out);
  return out;
}

std::map<std::wstring, std::wstring> SnapshotRegistry(HKEY root, const std::wstring& path) {
  std::map<std::wstring, std::wstring> out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  AddKey(key, L"", out);
  RegCloseKey(key);
  return out;
}

}  // namespace testing_support
