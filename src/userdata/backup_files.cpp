#include "userdata/backup_files.h"

#include "common/limits.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr int kLastBackupNumber = 99;

// A new "<folder>\BackUpCfgNN": the first number whose folder can be created.
// False when none can (all 99 taken) or the name does not fit its buffer:
// an earlier backup is never written into.
bool MakeNumberedBackupFolder(const wchar_t* folder, text::Span out) {
  for (int number = 1; number <= kLastBackupNumber; ++number) {
    if (text::Format(out, L"%s\\BackUpCfg%02d", folder, number) < 0) return false;
    if (platform::CreateFolder(out.data)) return true;
  }
  return false;
}

// "<backup folder>\" from the given folder or a new numbered one.
bool PrepareBackupFolder(const wchar_t* folder, const wchar_t* givenFolder, text::Span out) {
  bool named = givenFolder && *givenFolder ? text::Copy(out, givenFolder) : MakeNumberedBackupFolder(folder, out);
  return named && text::Append(out, L"\\");
}

// Copies one match and deletes the source only after its copy succeeded. A
// path that does not fit its buffer leaves the file where it is.
void BackUpFile(const wchar_t* sourcePrefix, const wchar_t* targetPrefix, const wchar_t* name, int deleteAfterCopy) {
  wchar_t source[kPathChars];
  wchar_t target[kPathChars];
  if (!text::Copy(source, sourcePrefix) || !text::Append(source, name)) return;
  if (!text::Copy(target, targetPrefix) || !text::Append(target, name)) return;
  if (platform::CopyFileReplacing(source, target) && deleteAfterCopy) platform::DeleteFilePath(source);
}

}  // namespace

int BackUpFiles(const wchar_t* folder, const wchar_t* pattern, const wchar_t* backupFolder, int deleteAfterCopy) {
  wchar_t searchSpec[kPathChars] = {};
  wchar_t sourcePrefix[kPathChars] = {};
  if (text::Format(searchSpec, L"%s\\%s", folder, pattern) < 0) return 0;
  if (text::Format(sourcePrefix, L"%s\\", folder) < 0) return 0;
  wchar_t targetPrefix[kPathChars] = {};
  if (!PrepareBackupFolder(folder, backupFolder, targetPrefix)) return 0;

  platform::FolderListing listing;
  if (!listing.Start(searchSpec)) return 0;
  do {
    if (listing.IsDotEntry() || listing.IsFolder()) continue;
    BackUpFile(sourcePrefix, targetPrefix, listing.Name(), deleteAfterCopy);
  } while (listing.Next());
  return 1;
}
