#pragma once
// A folder of its own for each test, removed with everything in it afterwards.
#include <string>
#include <vector>

namespace testing_support {

class TempFolder {
 public:
  // `subfolder`, when given, is created inside the new folder and is the path
  // handed out (a folder of an exact name); the whole is removed afterwards.
  explicit TempFolder(const std::wstring& hint = L"t", const std::wstring& subfolder = L"");
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

 private:
  std::wstring root_;
  std::wstring path_;
};

// File helpers for fixtures. Paths are Windows paths; folders are created as needed.
void WriteTextFile(const std::wstring& path, const std::string& utf8);
void WriteUtf16File(const std::wstring& path, const std::wstring& text);  // with BOM: INI files
std::string ReadTextFile(const std::wstring& path);                       // "" when missing
bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
void MakeFolders(const std::wstring& path);
void CopyFileTo(const std::wstring& source, const std::wstring& target);
void RemoveTree(const std::wstring& path);
// The names in a folder (files and folders, one level), sorted, without "." and "..".
std::vector<std::wstring> FolderEntries(const std::wstring& folder);

// The current folder for one test; restored afterwards.
class CurrentFolderIs {
 public:
  explicit CurrentFolderIs(const std::wstring& path);
  CurrentFolderIs(const CurrentFolderIs&) = delete;
  CurrentFolderIs& operator=(const CurrentFolderIs&) = delete;
  ~CurrentFolderIs();

 private:
  wchar_t saved_[260] = {};
};

// Folder of the running test program (all build outputs sit beside it).
std::wstring BinFolder();

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

}  // namespace testing_support
