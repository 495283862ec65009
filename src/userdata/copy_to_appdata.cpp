#include "userdata/copy_to_appdata.h"

#include "common/limits.h"
#include "environment/list_section.h"
#include "platform/text.h"
#include "userdata/mirror_folder.h"

namespace {

struct CopyPass {
  const wchar_t* moduleDir;
  const wchar_t* userDataDir;
  MirrorMode mode;
};

// <moduleDir>\<name> into <userDataDir>, or into <userDataDir>\<value> when a
// value is given. An entry whose paths would not fit is passed over.
void MirrorEntry(const CopyPass& pass, const wchar_t* name, const wchar_t* value) {
  wchar_t source[kPathChars];
  wchar_t target[kPathChars];
  if (text::Format(source, L"%s\\%s", pass.moduleDir, name) < 0) return;
  bool fits = value[0] ? text::Format(target, L"%s\\%s", pass.userDataDir, value) >= 0
                       : text::Copy(target, pass.userDataDir);
  if (fits) MirrorFolder(source, target, pass.mode);
}

}  // namespace

void RunCopyToAppData(const wchar_t* iniPath, const wchar_t* moduleDir, const wchar_t* userDataDir, bool removeMode) {
  // Without a user data folder every target would start at the root of the drive.
  if (!userDataDir || !userDataDir[0]) return;
  CopyPass pass{moduleDir, userDataDir, removeMode ? MirrorMode::kRemove : MirrorMode::kCopy};
  ReadListSection(L"\\UserData\\CopyToAppData", iniPath,
                  [&pass](const wchar_t* name, const wchar_t* value) { MirrorEntry(pass, name, value); });
}
