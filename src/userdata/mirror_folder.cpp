#include "userdata/mirror_folder.h"

#include <iterator>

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

// The outermost target and every folder above it. A source folder that is
// one of them holds the target: mirrored, it would copy the target into
// itself level after level until the paths no longer fit.
struct TargetLine {
  platform::FolderIdentity folders[kPathChars / 2];  // a 259-character path has fewer levels
  size_t count = 0;
  bool targetKnown = false;  // folders[0] is the target itself

  bool IsTarget(const platform::FolderIdentity& identity) const { return targetKnown && folders[0] == identity; }
  bool Holds(const platform::FolderIdentity& identity) const {
    for (size_t i = 0; i < count; ++i) {
      if (folders[i] == identity) return true;
    }
    return false;
  }
};

// Reads the identities from the target up to its drive's root ("C:\"); a
// network path stops below "\\server". Folders that cannot be read are left out.
void ReadTargetLine(const wchar_t* target, TargetLine& line) {
  wchar_t folder[kPathChars];
  if (!text::Copy(folder, target)) return;
  line.targetKnown = platform::ReadFolderIdentity(folder, line.folders[0]);
  line.count = line.targetKnown ? 1 : 0;
  for (;;) {
    wchar_t* slash = text::FindLast(folder, L'\\');
    if (!slash || slash - folder < 2) return;
    bool atRoot = slash[-1] == L':';
    if (atRoot && slash[1] == L'\0') return;
    slash[atRoot ? 1 : 0] = L'\0';  // the root keeps its backslash: "C:" alone is a current folder
    if (line.count == std::size(line.folders)) return;
    if (platform::ReadFolderIdentity(folder, line.folders[line.count])) ++line.count;
  }
}

struct Walk {
  MirrorMode mode;
  const TargetLine& targetLine;
  MirrorOutcome& outcome;
};

// "<folder>\<name>"; false when it does not fit, so a cut path is never used.
bool JoinPath(text::Span out, const wchar_t* folder, const wchar_t* name) {
  return text::Format(out, L"%s\\%s", folder, name) >= 0;
}

void Count(bool succeeded, unsigned& done, MirrorOutcome& outcome) { ++(succeeded ? done : outcome.failed); }

// The user's changed file is kept as "<target>.bak" first; without that copy
// the shipped file is not copied over it.
void ReplaceKeepingBackup(const wchar_t* source, const wchar_t* target, MirrorOutcome& outcome) {
  wchar_t backup[kPathChars];
  if (text::Format(backup, L"%s.bak", target) < 0) {
    ++outcome.tooLong;
  } else if (!platform::CopyFileReplacing(target, backup)) {
    ++outcome.failed;
  } else {
    Count(platform::CopyFileReplacing(source, target), outcome.replaced, outcome);
  }
}

void MirrorFile(const wchar_t* source, const wchar_t* target, platform::PathKind targetKind, const Walk& walk) {
  MirrorOutcome& outcome = walk.outcome;
  bool copyMode = walk.mode == MirrorMode::kCopy;
  if (targetKind == platform::PathKind::kNone) {
    if (copyMode) Count(platform::CopyFileReplacing(source, target), outcome.copied, outcome);
    return;
  }
  if (targetKind == platform::PathKind::kFolder) {  // the user's folder where the shipped file would go
    ++outcome.leftAlone;
    return;
  }
  bool same = IsSameFile(source, target);
  if (copyMode && !same) {
    ReplaceKeepingBackup(source, target, outcome);
  } else if (!copyMode && same) {
    Count(platform::DeleteFilePath(target), outcome.deleted, outcome);
  } else {
    ++outcome.leftAlone;  // already the shipped file, or (remove mode) the user's change
  }
}

int MirrorLevel(const wchar_t* source, const wchar_t* target, const Walk& walk, const FolderChain* chain);

void MirrorSubfolder(const wchar_t* source, const wchar_t* target, platform::PathKind targetKind, const Walk& walk,
                     const FolderChain* chain) {
  FolderChain link{chain, {}, false};
  link.known = platform::ReadFolderIdentity(source, link.identity);
  if (link.known && (IsOnChain(chain, link.identity) || walk.targetLine.Holds(link.identity))) {
    ++walk.outcome.passedOver;
    return;
  }
  if (targetKind == platform::PathKind::kFile) {  // the user's file where the shipped folder would go
    ++walk.outcome.leftAlone;
    return;
  }
  if (walk.mode == MirrorMode::kCopy) {
    if (targetKind == platform::PathKind::kNone && !platform::CreateFolder(target)) {
      ++walk.outcome.failed;
      return;
    }
    MirrorLevel(source, target, walk, &link);
  } else if (MirrorLevel(source, target, walk, &link) == 1) {
    platform::RemoveFolder(target);  // only succeeds when nothing is left in it
  }
}

int MirrorLevel(const wchar_t* source, const wchar_t* target, const Walk& walk, const FolderChain* chain) {
  wchar_t pattern[kPathChars];
  platform::FolderListing listing;
  if (!JoinPath(pattern, source, L"*")) {
    ++walk.outcome.tooLong;
    return 0;
  }
  if (!listing.Start(pattern)) {
    ++walk.outcome.failed;
    return 0;
  }
  do {
    if (listing.IsDotEntry()) continue;
    wchar_t sourcePath[kPathChars];
    wchar_t targetPath[kPathChars];
    if (!JoinPath(sourcePath, source, listing.Name()) || !JoinPath(targetPath, target, listing.Name())) {
      ++walk.outcome.tooLong;
      continue;
    }
    platform::PathKind targetKind = platform::ReadPathKind(targetPath);
    if (listing.IsFolder()) {
      MirrorSubfolder(sourcePath, targetPath, targetKind, walk, chain);
    } else {
      MirrorFile(sourcePath, targetPath, targetKind, walk);
    }
  } while (listing.Next());
  if (listing.EndedNormally()) return 1;
  ++walk.outcome.failed;  // the listing broke off: what came after it was never seen
  return 0;
}

}  // namespace

int MirrorFolder(const wchar_t* source, const wchar_t* target, MirrorMode mode, MirrorOutcome& outcome) {
  FolderChain outermost{nullptr, {}, false};
  outermost.known = platform::ReadFolderIdentity(source, outermost.identity);
  TargetLine targetLine;
  ReadTargetLine(target, targetLine);
  // Every file would be the same as itself: remove mode would delete them all.
  if (outermost.known && targetLine.IsTarget(outermost.identity)) {
    ++outcome.passedOver;
    return 0;
  }
  return MirrorLevel(source, target, Walk{mode, targetLine, outcome}, &outermost);
}

int MirrorFolder(const wchar_t* source, const wchar_t* target, MirrorMode mode) {
  MirrorOutcome ignored;
  return MirrorFolder(source, target, mode, ignored);
}

bool IsSameFile(const wchar_t* a, const wchar_t* b) {
  platform::FileStamp first;
  platform::FileStamp second;
  return platform::ReadFileStamp(a, first) && platform::ReadFileStamp(b, second) && first.size == second.size &&
         first.lastWrite == second.lastWrite;
}
