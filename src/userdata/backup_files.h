#pragma once

// Copies the files of `folder` matching `pattern` into `backupFolder` (or a
// new "<folder>\BackUpCfgNN" when null or empty), or moves them there (by
// renaming) when `deleteAfterCopy`. A name already taken in the backup folder
// is never written over: that file stays where it is. 0 when nothing was backed up: nothing
// matches, or no new numbered folder could be made (then nothing is copied
// or moved); else 1.
int BackUpFiles(const wchar_t* folder, const wchar_t* pattern, const wchar_t* backupFolder, int deleteAfterCopy);
