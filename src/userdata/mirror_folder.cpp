#include "userdata/mirror_folder.h"

#include "common/limits.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// The source folders on the way down from the outermost one. A junction or
// link that leads back to one of them would otherwise be walked again and
// again until the paths no longer fit.
struct FolderChain {
  const FolderChain* parent;
  platform::FolderIdentity identity;
  bool known;
};

bool IsOnChain(const FolderChain* chain, const platform::FolderIdentity& identity) {
  for (; chain; chain = chain->parent) {
    if (chain->known && chain->identity == identity) return true;
  }
  return false;
}

// "<folder>\<name>"; false when it does not fit, so a cut path is never used.
bool JoinPath(text::Span out, const wchar_t* folder, const wchar_t* name) {
  return text::Format(out, L"%s\\%s", folder, name) >= 0;
}

// The user's changed file is kept as "<target>.bak" first; without that copy
// the shipped file is not copied over it.
void ReplaceKeepingBackup(const wchar_t* source, const wchar_t* target) {
  wchar_t backup[kPathChars];
  if (text::Format(backup, L"%s.bak", target) < 0) return;
  if (platform::CopyFileReplacing(target, backup)) platform::CopyFileReplacing(source, target);
}

void MirrorFile(const wchar_t* source, const wchar_t* target, bool targetExists, MirrorMode mode) {
  if (!targetExists) {
    if (mode == MirrorMode::kCopy) platform::CopyFileReplacing(source, target);
    return;
  }
  bool same = IsSameFile(source, target);
  if (mode == MirrorMode::kRemove && same) platform::DeleteFilePath(target);
  if (mode == MirrorMode::kCopy && !same) ReplaceKeepingBackup(source, target);
}

int MirrorLevel(const wchar_t* source, const wchar_t* target, MirrorMode mode, const FolderChain* chain);

void MirrorSubfolder(const wchar_t* source, const wchar_t* target, bool targetExists, MirrorMode mode,
                     const FolderChain* chain) {
  FolderChain link{chain, {}, false};
  link.known = platform::ReadFolderIdentity(source, link.identity);
  if (link.known && IsOnChain(chain, link.identity)) return;
  if (mode == MirrorMode::kCopy) {
    if (!targetExists && !platform::CreateFolder(target)) return;
    MirrorLevel(source, target, mode, &link);
  } else if (MirrorLevel(source, target, mode, &link) == 1) {
    platform::RemoveFolder(target);  // only succeeds when nothing is left in it
  }
}

int MirrorLevel(const wchar_t* source, const wchar_t* target, MirrorMode mode, const FolderChain* chain) {
  wchar_t pattern[kPathChars];
  platform::FolderListing listing;
  if (!JoinPath(pattern, source, L"*") || !listing.Start(pattern)) return 0;
  do {
    if (listing.IsDotEntry()) continue;
    wchar_t sourcePath[kPathChars];
    wchar_t targetPath[kPathChars];
    if (!JoinPath(sourcePath, source, listing.Name()) || !JoinPath(targetPath, target, listing.Name())) continue;
    bool targetExists = platform::PathExists(targetPath);
    if (listing.IsFolder()) {
      MirrorSubfolder(sourcePath, targetPath, targetExists, mode, chain);
    } else {
      MirrorFile(sourcePath, targetPath, targetExists, mode);
    }
  } while (listing.Next());
  return listing.EndedNormally() ? 1 : 0;
}

}  // namespace

int MirrorFolder(const wchar_t* source, const wchar_t* target, MirrorMode mode) {
  FolderChain outermost{nullptr, {}, false};
  outermost.known = platform::ReadFolderIdentity(source, outermost.identity);
  return MirrorLevel(source, target, mode, &outermost);
}

bool IsSameFile(const wchar_t* a, const wchar_t* b) {
  platform::FileStamp first;
  platform::FileStamp second;
  return platform::ReadFileStamp(a, first) && platform::ReadFileStamp(b, second) && first.size == second.size &&
         first.lastWrite == second.lastWrite;
}
