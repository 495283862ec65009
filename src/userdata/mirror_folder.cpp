#include "userdata/mirror_folder.h"

#include "common/limits.h"
#include "common/trace.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/path_names.h"
#include "platform/text.h"

namespace {

// The source folders on the way down from the outermost one, each with the
// path it was walked by and the path it really has (after junctions and
// links). Only a link can lead back to a folder on the way: its identity is
// compared with theirs, which are read when the first link appears.
struct FolderChain {
  const FolderChain* parent;
  const wchar_t* path;
  const wchar_t* realPath;
  mutable platform::FolderIdentity identity{};
  mutable enum class Known { kNotYet, kYes, kNo } known = Known::kNotYet;

  const platform::FolderIdentity* Identity() const {
    if (known == Known::kNotYet) known = platform::ReadFolderIdentity(path, identity) ? Known::kYes : Known::kNo;
    return known == Known::kYes ? &identity : nullptr;
  }
};

bool IsOnChain(const FolderChain* chain, const platform::FolderIdentity& identity) {
  for (; chain; chain = chain->parent) {
    const platform::FolderIdentity* known = chain->Identity();
    if (known && *known == identity) return true;
  }
  return false;
}

// The real path of a folder, or its path as text when the system cannot say.
void ReadRealPath(const wchar_t* path, text::Span out) {
  if (!platform::ReadFinalPath(path, out)) platform::NormalisedPath(path, out);
}

struct Walk {
  MirrorMode mode;
  // The outermost target's real path: a source folder that is it or holds it
  // would copy the target into itself level after level.
  const wchar_t* realTarget;
  MirrorOutcome& outcome;
};

bool HoldsTarget(const wchar_t* realFolder, const Walk& walk) {
  return realFolder[0] && walk.realTarget[0] && platform::IsSameOrBelow(walk.realTarget, realFolder);
}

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

// The source's stamp comes from its listing and the target's from one
// attribute query: nothing is opened to compare them.
void MirrorFile(const wchar_t* source, const wchar_t* target, const platform::FileStamp& sourceStamp,
                const platform::PathInfo& targetInfo, const Walk& walk) {
  MirrorOutcome& outcome = walk.outcome;
  bool copyMode = walk.mode == MirrorMode::kCopy;
  if (targetInfo.kind == platform::PathKind::kNone) {
    if (!copyMode) return;
    bool copied = platform::CopyFileReplacing(source, target);
    if (!copied && trace::On()) {
      trace::Line(L"could not copy %s to %s (%s)", source, target, trace::ErrorText(platform::LastError()).get());
    }
    Count(copied, outcome.copied, outcome);
    return;
  }
  if (targetInfo.kind == platform::PathKind::kFolder) {  // the user's folder where the shipped file would go
    trace::Line(L"left alone: %s is a folder where the file %s would go", target, source);
    ++outcome.leftAlone;
    return;
  }
  bool same = targetInfo.stamp == sourceStamp;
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

// `targetIsNew`: the mirror has just created the target folder, so nothing
// in it needs to be looked for.
int MirrorLevel(const FolderChain& source, const wchar_t* target, bool targetIsNew, const Walk& walk);

void MirrorSubfolder(const FolderChain& parent, const platform::FolderListing& entry, const wchar_t* source,
                     const wchar_t* target, platform::PathKind targetKind, const Walk& walk) {
  wchar_t realPath[2 * kPathChars];
  if (entry.IsReparsePoint()) {
    platform::FolderIdentity identity;
    if (platform::ReadFolderIdentity(source, identity) && IsOnChain(&parent, identity)) {
      trace::Line(L"passed over %s: it leads back to a folder being mirrored (a link loop)", source);
      ++walk.outcome.passedOver;
      return;
    }
    ReadRealPath(source, realPath);
  } else if (!parent.realPath[0] || !JoinPath(realPath, parent.realPath, entry.Name())) {
    ReadRealPath(source, realPath);
  }
  if (HoldsTarget(realPath, walk)) {
    trace::Line(L"passed over %s: it is the target or a folder holding it", source);
    ++walk.outcome.passedOver;
    return;
  }
  if (targetKind == platform::PathKind::kFile) {  // the user's file where the shipped folder would go
    trace::Line(L"left alone: %s is a file where the folder %s would go", target, source);
    ++walk.outcome.leftAlone;
    return;
  }
  FolderChain link{&parent, source, realPath};
  if (walk.mode == MirrorMode::kCopy) {
    bool created = targetKind == platform::PathKind::kNone;
    if (created && !platform::CreateFolder(target)) {
      TraceFailure(L"could not create the folder", target, L": its files are not copied");
      ++walk.outcome.failed;
      return;
    }
    MirrorLevel(link, target, created, walk);
  } else if (MirrorLevel(link, target, false, walk) == 1) {
    platform::RemoveFolder(target);  // only succeeds when nothing is left in it
  }
}

int MirrorLevel(const FolderChain& source, const wchar_t* target, bool targetIsNew, const Walk& walk) {
  wchar_t pattern[kPathChars];
  platform::FolderListing listing;
  if (!JoinPath(pattern, source.path, L"*")) {
    trace::Line(L"%s\\* does not fit 259 characters: its entries are passed over", source.path);
    ++walk.outcome.tooLong;
    return 0;
  }
  if (!listing.Start(pattern)) {
    if (trace::On()) trace::Line(L"could not list %s (%s)", source.path, trace::ErrorText(listing.Error()).get());
    ++walk.outcome.failed;
    return 0;
  }
  do {
    if (listing.IsDotEntry()) continue;
    wchar_t sourcePath[kPathChars];
    wchar_t targetPath[kPathChars];
    if (!JoinPath(sourcePath, source.path, listing.Name()) || !JoinPath(targetPath, target, listing.Name())) {
      trace::Line(L"%s\\%s or its target in %s does not fit 259 characters: passed over", source.path,
                  listing.Name(), target);
      ++walk.outcome.tooLong;
      continue;
    }
    platform::PathInfo targetInfo = targetIsNew ? platform::PathInfo{} : platform::ReadPathInfo(targetPath);
    if (listing.IsFolder()) {
      MirrorSubfolder(source, listing, sourcePath, targetPath, targetInfo.kind, walk);
    } else {
      MirrorFile(sourcePath, targetPath, listing.Stamp(), targetInfo, walk);
    }
  } while (listing.Next());
  if (listing.EndedNormally()) return 1;
  ++walk.outcome.failed;  // the listing broke off: what came after it was never seen
  if (trace::On()) {
    trace::Line(L"the listing of %s broke off (%s): what came after it was not seen", source.path,
                trace::ErrorText(listing.Error()).get());
  }
  return 0;
}

}  // namespace

int MirrorFolder(const wchar_t* source, const wchar_t* target, MirrorMode mode, MirrorOutcome& outcome) {
  wchar_t realSource[2 * kPathChars];
  wchar_t realTarget[2 * kPathChars];
  ReadRealPath(source, realSource);
  ReadRealPath(target, realTarget);
  // Every file would be the same as itself: remove mode would delete them all.
  if (realSource[0] && platform::IsSameOrBelow(realSource, realTarget) &&
      platform::IsSameOrBelow(realTarget, realSource)) {
    trace::Line(L"passed over %s: it is the target %s itself", source, target);
    ++outcome.passedOver;
    return 0;
  }
  FolderChain outermost{nullptr, source, realSource};
  return MirrorLevel(outermost, target, false, Walk{mode, realTarget, outcome});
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
