#pragma once
// Recursive folder deletion through the shell.

namespace platform {

// Deletes `path` with everything in it, permanently (no recycle bin) and
// without any dialog. 0 on success, otherwise the shell's error value.
int DeleteFolderTree(const wchar_t* path) noexcept;

}  // namespace platform
