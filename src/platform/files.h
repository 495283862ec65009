#pragma once
// Files and folders.
#include <cstdint>

#include "platform/text.h"
#include "platform/unique_any.h"

namespace platform {

// GetFileAttributesW: true when a file or folder of that name exists.
bool PathExists(const wchar_t* path) noexcept;

// GetFileAttributesW: what a name is, if anything.
enum class PathKind { kNone, kFile, kFolder };
PathKind ReadPathKind(const wchar_t* path) noexcept;

// Size and last-write time of a file (the full 64 bits of each).
struct FileStamp {
  uint64_t size = 0;
  uint64_t lastWrite = 0;
  bool operator==(const FileStamp&) const = default;
};

// GetFileAttributesExW: what a name is and, for a file, its stamp, from one
// query that opens nothing.
struct PathInfo {
  PathKind kind = PathKind::kNone;
  FileStamp stamp;
};
PathInfo ReadPathInfo(const wchar_t* path) noexcept;

// FindFirstFileW on the exact path (no wildcard expected): found, and whether
// the match is a folder and its size.
struct FoundEntry {
  bool found = false;
  bool isFolder = false;
  uint64_t size = 0;
};
FoundEntry FindEntry(const wchar_t* path) noexcept;

// These leave the system's error as the thread's last error when they fail
// (platform::LastError).
bool CreateFolder(const wchar_t* path) noexcept;
bool RemoveFolder(const wchar_t* path) noexcept;
// CopyFileW with fail-if-exists FALSE: replaces an existing target.
bool CopyFileReplacing(const wchar_t* source, const wchar_t* target) noexcept;
bool DeleteFilePath(const wchar_t* path) noexcept;

// A listing of a folder pattern (FindFirstFileW / FindNextFileW).
class FolderListing {
 public:
  // Starts the listing; false when nothing matches or it cannot be listed.
  bool Start(const wchar_t* pattern) noexcept;
  // Moves to the next entry; false at the end (see EndedNormally).
  bool Next() noexcept;
  // After Next() returned false: the listing simply ran out (ERROR_NO_MORE_FILES).
  bool EndedNormally() const noexcept { return lastError_ == ERROR_NO_MORE_FILES; }
  // Why Start or Next returned false: the system's error.
  unsigned long Error() const noexcept { return lastError_; }
  const wchar_t* Name() const noexcept { return data_.cFileName; }
  bool IsFolder() const noexcept { return (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  bool IsReparsePoint() const noexcept { return (data_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  // The entry's size and last-write time as the listing gives them.
  FileStamp Stamp() const noexcept;
  bool IsDotEntry() const noexcept;

 private:
  UniqueFindHandle handle_;
  WIN32_FIND_DATAW data_{};
  unsigned long lastError_ = 0;
};

// The stamp of a file opened for reading with read sharing.
bool ReadFileStamp(const wchar_t* path, FileStamp& stamp) noexcept;

// Which folder a path leads to, after junctions and links: two paths that
// reach the same folder have the same identity.
struct FolderIdentity {
  uint32_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FolderIdentity&) const = default;
};
bool ReadFolderIdentity(const wchar_t* path, FolderIdentity& identity) noexcept;

// The path a folder really has, after junctions and links ("C:\..." or
// "\\server\share\..."). False, with the buffer empty, when it cannot be
// opened or its path does not fit.
bool ReadFinalPath(const wchar_t* path, text::Span out) noexcept;

// Reads at most `capacity` bytes from the start of a file (GENERIC_READ, read
// sharing); the count read, -1 when it cannot be opened or read.
long ReadFileStart(const wchar_t* path, char* buffer, unsigned long capacity) noexcept;

}  // namespace platform
