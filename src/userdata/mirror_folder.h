#pragma once

enum class MirrorMode : int { kCopy = 0, kRemove = 1 };

// Mirrors `source` into `target` (both without a trailing backslash).
// Copy mode creates missing subfolders, copies missing files and replaces a
// differing file after saving it as "<file>.bak"; remove mode deletes the
// target files that are the same as their sources and removes subfolders
// left empty. `target` itself is never created or removed. Entries whose
// paths would not fit 259 characters, and folders that lead back to a folder
// being mirrored, are passed over. 1 when the listing of `source` ran to its
// end, 0 otherwise.
int MirrorFolder(const wchar_t* source, const wchar_t* target, MirrorMode mode);

// Same size and last-write time; contents are never read.
bool IsSameFile(const wchar_t* a, const wchar_t* b);
