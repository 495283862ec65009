#include "platform/files.h"

namespace platform {

bool PathExists(const wchar_t* path) noexcept { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

PathKind ReadPathKind(const wchar_t* path) noexcept {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNone;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
}

namespace {

uint64_t Join(DWORD high, DWORD low) noexcept { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace

PathInfo ReadPathInfo(const wchar_t* path) noexcept {
  PathInfo info;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return info;
  info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
  info.stamp.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
  info.stamp.lastWrite = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  return info;
}

FileStamp FolderListing::Stamp() const noexcept {
  return FileStamp{Join(data_.nFileSizeHigh, data_.nFileSizeLow),
                   Join(data_.ftLastWriteTime.dwHighDateTime, data_.ftLastWriteTime.dwLowDateTime)};
}

bool ReadFinalPath(const wchar_t* path, text::Span out) noexcept {
  text::Clear(out);
  UniqueFileHandle folder(CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder || out.capacity < 8) return false;
  wchar_t final[2 * MAX_PATH];
  DWORD length = GetFinalPathNameByHandleW(folder.get(), final, 2 * MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= 2 * MAX_PATH) return false;
  // "\\?\C:\x" stands for "C:\x", "\\?\UNC\server\x" for "\\server\x".
  bool fits;
  if (text::StartsWith(final, L"\\\\?\\UNC\\")) {
    fits = text::Copy(out, L"\\\\") && text::Append(out, final + 8);
  } else {
    fits = text::Copy(out, text::StartsWith(final, L"\\\\?\\") ? final + 4 : final);
  }
  if (!fits) text::Clear(out);
  return fits;
}

FoundEntry FindEntry(const wchar_t* path) noexcept {
  FoundEntry entry;
  UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  WIN32_FIND_DATAW data{};
  UniqueFindHandle find(FindFirstFileW(path, &data));
  SetErrorMode(previousMode);
  if (!find) return entry;
  entry.found = true;
  entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return entry;
}

bool CreateFolder(const wchar_t* path) noexcept { return CreateDirectoryW(path, nullptr) != FALSE; }
bool RemoveFolder(const wchar_t* path) noexcept { return RemoveDirectoryW(path) != FALSE; }
bool CopyFileReplacing(const wchar_t* source, const wchar_t* target) noexcept {
  return CopyFileW(source, target, FALSE) != FALSE;
}
bool DeleteFilePath(const wchar_t* path) noexcept { return DeleteFileW(path) != FALSE; }

bool FolderListing::Start(const wchar_t* pattern) noexcept {
  handle_.reset(FindFirstFileW(pattern, &data_));
  lastError_ = handle_ ? 0 : GetLastError();
  return static_cast<bool>(handle_);
}

bool FolderListing::Next() noexcept {
  if (!handle_) return false;
  if (FindNextFileW(handle_.get(), &data_)) return true;
  lastError_ = GetLastError();
  return false;
}

bool FolderListing::IsDotEntry() const noexcept {
  const wchar_t* name = data_.cFileName;
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool ReadFileStamp(const wchar_t* path, FileStamp& stamp) noexcept {
  UniqueFileHandle file(CreateFileW(path, FILE_READ_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  DWORD high = 0;
  SetLastError(NO_ERROR);  // a low part of 0xFFFFFFFF is a real size unless an error is set
  DWORD low = GetFileSize(file.get(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return false;
  stamp.size = (static_cast<uint64_t>(high) << 32) | low;
  stamp.lastWrite = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  return true;
}

bool ReadFolderIdentity(const wchar_t* path, FolderIdentity& identity) noexcept {
  // Backup semantics opens a folder; no access beyond its attributes is needed.
  UniqueFileHandle folder(CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder.get(), &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

long ReadFileStart(const wchar_t* path, char* buffer, unsigned long capacity) noexcept {
  UniqueFileHandle file(
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return -1;
  DWORD read = 0;
  if (!ReadFile(file.get(), buffer, capacity, &read, nullptr)) return -1;
  return static_cast<long>(read);
}

}  // namespace platform
