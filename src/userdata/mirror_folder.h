#pragma once

enum class MirrorMode : int { kCopy = 0, kRemove = 1 };

// What a mirror did, added up over every level.
struct MirrorOutcome {
  unsigned copied = 0;     // copy mode: files that were missing, copied
  unsigned replaced = 0;   // copy mode: files the user changed, kept as "<file>.bak" and replaced
  unsigned deleted = 0;    // remove mode: unchanged copies deleted
  // Files left as they are: the same as shipped (copy mode), changed by the
  // user (remove mode), or a file and a folder of the same name.
  unsigned leftAlone = 0;
  // Copies, ".bak" copies, deletions and folder creations that failed, and
  // source folders that could not be listed to their end: a later run may
  // still succeed.
  unsigned failed = 0;
  unsigned tooLong = 0;     // entries whose paths would not fit 259 characters, passed over
  // Folders that lead back into the mirror, passed over: a link to a source
  // folder being mirrored, the outermost target or a folder that holds it.
  unsigned passedOver = 0;

  void Add(const MirrorOutcome& other);
};

// Mirrors `source` into `target` (both without a trailing backslash).
// Copy mode creates missing subfolders, copies missing files and replaces a
// differing file after saving it as "<file>.bak"; remove mode deletes the
// target files that are the same as their sources and removes subfolders
// left empty. `target` itself is never created or removed. Entries whose
// paths would not fit 259 characters, and folders that lead back into the
// mirror, are passed over; a source that is the target itself is not
// listed at all. 1 when the listing of `source` ran to its end, 0 otherwise.
// The trace gets a line for every failure and every entry passed over, and
// at the end one line with the counts.
int MirrorFolder(const wchar_t* source, const wchar_t* target, MirrorMode mode);
// The same, adding what it did to `outcome`; the caller writes the counts.
int MirrorFolder(const wchar_t* source, const wchar_t* target, MirrorMode mode, MirrorOutcome& outcome);

// One trace line: `what`, then the counts of the mode's outcome.
void TraceMirrorOutcome(const wchar_t* what, MirrorMode mode, const MirrorOutcome& outcome);

// Same size and last-write time; contents are never read.
bool IsSameFile(const wchar_t* a, const wchar_t* b);
