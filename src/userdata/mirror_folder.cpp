#include "userdata/mirror_folder.h"

#include <iterator>

#include "common/limits.h"
#include "common/trace.h"
#include "platform/files.h"
#include "platform/modules.h"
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

// A failed copy, deletion or folder creation with the system's error; read
// first, before anything else can change it.
void TraceFailure(const wchar_t* what, const wchar_t* path, const wchar_t* consequence) {
  if (trace::On()) trace::Line(L"%s %s (%s)%s", what, path, trace::ErrorText(platform::LastError()).get(), consequence);
}

// The user's changed file is kept as "<target>.bak" first; without that copy
// the shipped file is not copied over it.
void ReplaceKeepingBackup(const wchar_t* source, const wchar_t* target, MirrorOutcome& outcome) {
  wchar_t backup[kPathChars];
  if (text::Format(backup, L"%s.bak", target) < 0) {
    ++outcome.tooLong;
    trace::Line(L"%s.bak does not fit 259 characters: the changed file is not replaced", target);
  } else if (!platform::CopyFileReplacing(target, backup)) {
    ++outcome.failed;
    TraceFailure(L"could not keep a .bak copy of", target, L": the shipped file is not copied over it");
  } else if (platform::CopyFileReplacing(source, target)) {
    ++outcome.replaced;
  } else {
    ++outcome.failed;
    TraceFailure(L"could not replace", target, L" after its .bak copy");
  }
}

void MirrorFile(const wchar_t* source, const wchar_t* target, platform::PathKind targetKind, const Walk& walk) {
  MirrorOutcome& outcome = walk.outcome;
  bool copyMode = walk.mode == MirrorMode::kCopy;
  if (targetKind == platform::PathKind::kNone) {
    if (!copyMode) return;
    bool copied = platform::CopyFileReplacing(source, target);
    if (!copied && trace::On()) {
      trace::Line(L"could not copy %s to %s (%s)", source, target, trace::ErrorText(platform::LastError()).get());
    }
    Count(copied, outcome.copied, outcome);
    return;
  }
  if (targetKind == platform::PathKind::kFolder) {  // the user's folder where the shipped file would go
    trace::Line(L"left alone: %s is a folder where the file %s would go", target, source);
    ++outcome.leftAlone;
    return;
  }
  bool same = IsSameFile(source, target);
  if (copyMode && !same) {
    ReplaceKeepingBackup(source, target, outcome);
  } else if (!copyMode && same) {
    bool deleted = platform::DeleteFilePath(target);
    if (!deleted) TraceFailure(L"could not delete", target, L"");
    Count(deleted, outcome.deleted, outcome);
  } else {
    ++outcome.leftAlone;  // already the shipped file, or (remove mode) the user's change
  }
}

int MirrorLevel(const wchar_t* source, const wchar_t* target, const Walk& walk, const FolderChain* chain);

void MirrorSubfolder(const wchar_t* source, const wchar_t* target, platform::PathKind targetKind, const Walk& walk,
                     const FolderChain* chain) {
  FolderChain link{chain, {}, false};
  link.known = platform::ReadFolderIdentity(source, link.identity);
  if (link.known && IsOnChain(chain, link.identity)) {
    trace::Line(L"passed over %s: it leads back to a folder being mirrored (a link loop)", source);
    ++walk.outcome.passedOver;
    return;
  }
  if (link.known && walk.targetLine.Holds(link.identity)) {
    trace::Line(L"passed over %s: it is the target or a folder holding it", source);
    ++walk.outcome.passedOver;
    return;
  }
  if (targetKind == platform::PathKind::kFile) {  // the user's file where the shipped folder would go
    trace::Line(L"left alone: %s is a file where the folder %s would go", target, source);
    ++walk.outcome.leftAlone;
    return;
  }
  if (walk.mode == MirrorMode::kCopy) {
    if (targetKind == platform::PathKind::kNone && !platform::CreateFolder(target)) {
      TraceFailure(L"could not create the folder", target, L": its files are not copied");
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
    trace::Line(L"%s\\* does not fit 259 characters: its entries are passed over", source);
    ++walk.outcome.tooLong;
    return 0;
  }
  if (!listing.Start(pattern)) {
    if (trace::On()) trace::Line(L"could not list %s (%s)", source, trace::ErrorText(listing.Error()).get());
    ++walk.outcome.failed;
    return 0;
  }
  do {
    if (listing.IsDotEntry()) continue;
    wchar_t sourcePath[kPathChars];
    wchar_t targetPath[kPathChars];
    if (!JoinPath(sourcePath, source, listing.Name()) || !JoinPath(targetPath, target, listing.Name())) {
      trace::Line(L"%s\\%s or its target in %s does not fit 259 characters: passed over", source, listing.Name(),
                  target);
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
  if (trace::On()) {
    trace::Line(L"the listing of %s broke off (%s): what came after it was not seen", source,
                trace::ErrorText(listing.Error()).get());
  }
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
    trace::Line(L"passed over %s: it is the target %s itself", source, target);
    ++outcome.passedOver;
    return 0;
  }
  return MirrorLevel(source, target, Walk{mode, targetLine, outcome}, &outermost);
}

int MirrorFolder(const wchar_t* source, const wchar_t* target, MirrorMode mode) {
  MirrorOutcome outcome;
  int result = MirrorFolder(source, target, mode, outcome);
  if (trace::On()) {
    wchar_t what[2 * kPathChars + 16];
    text::Format(what, L"mirror %s -> %s", source, target);
    TraceMirrorOutcome(what, mode, outcome);
  }
  return result;
}

void MirrorOutcome::Add(const MirrorOutcome& other) {
  copied += other.copied;
  replaced += other.replaced;
  deleted += other.deleted;
  leftAlone += other.leftAlone;
  failed += other.failed;
  tooLong += other.tooLong;
  passedOver += other.passedOver;
}

void TraceMirrorOutcome(const wchar_t* what, MirrorMode mode, const MirrorOutcome& outcome) {
  if (mode == MirrorMode::kCopy) {
    trace::Line(L"%s: %u copied, %u replaced after a .bak copy, %u left alone, %u failed, %u skipped as too long, "
                L"%u passed over",
                what, outcome.copied, outcome.replaced, outcome.leftAlone, outcome.failed, outcome.tooLong,
                outcome.passedOver);
  } else {
    trace::Line(L"%s: %u deleted, %u left alone, %u failed, %u skipped as too long, %u passed over", what,
                outcome.deleted, outcome.leftAlone, outcome.failed, outcome.tooLong, outcome.passedOver);
  }
}

bool IsSameFile(const wchar_t* a, const wchar_t* b) {
  platform::FileStamp first;
  platform::FileStamp second;
  return platform::ReadFileStamp(a, first) && platform::ReadFileStamp(b, second) && first.size == second.size &&
         first.lastWrite == second.lastWrite;
}
