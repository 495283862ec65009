#pragma once

enum class MirrorMode : int { kCopy = 0, kRemove = 1 };

// Mirrors `source` into `target` (both without a trailing backslash). 1 when
// the listing of `source` ran to its end, 0 otherwise.
int MirrorFolder(const wchar_t* source, const wchar_t* target, MirrorMode mode);

// Same size and last-write time; contents are never read.
bool IsSameFile(const wchar_t* a, const wchar_t* b);
