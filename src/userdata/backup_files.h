#pragma once

// Copies the files of `folder` matching `pattern` into `backupFolder` (or a
// new "<folder>\BackUpCfgNN" when null or empty), deleting each source after
// its copy when `deleteAfterCopy`. 0 when nothing was backed up: nothing
// matches, or no new numbered folder could be made (then nothing is copied
// or moved); else 1.
int BackUpFiles(const wchar_t* folder, const wchar_t* pattern, const wchar_t* backupFolder, int deleteAfterCopy);
