#include "userdata/copy_to_appdata.h"

#include "common/limits.h"
#include "environment/list_section.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

struct CopyPass {
  const wchar_t* moduleDir;
  const wchar_t* userDataDir;
  MirrorMode mode;
  CopyPassOutcome& outcome;
};

bool IsFolder(const wchar_t* path) { return platform::ReadPathKind(path) == platform::PathKind::kFolder; }

// <moduleDir>\<name> into <userDataDir>, or into <userDataDir>\<value> when a
// value is given. An entry whose paths would not fit, or whose source or
// target folder does not exist, is passed over: running again cannot change that.
void MirrorEntry(const CopyPass& pass, const wchar_t* name, const wchar_t* value) {
  CopyPassOutcome& outcome = pass.outcome;
  ++outcome.entries;
  wchar_t source[kPathChars];
  wchar_t target[kPathChars];
  bool fits = text::Format(source, L"%s\\%s", pass.moduleDir, name) >= 0 &&
              (value[0] ? text::Format(target, L"%s\\%s", pass.userDataDir, value) >= 0
                        : text::Copy(target, pass.userDataDir));
  if (!fits) {
    ++outcome.files.tooLong;
  } else if (!IsFolder(source)) {
    ++outcome.missingSources;
  } else if (!IsFolder(target)) {
    ++outcome.missingTargets;
  } else {
    MirrorFolder(source, target, pass.mode, outcome.files);
  }
}

}  // namespace

CopyPassOutcome RunCopyToAppData(const wchar_t* iniPath, const wchar_t* moduleDir, const wchar_t* userDataDir,
                                 bool removeMode) {
  CopyPassOutcome outcome;
  // Without a user data folder every target would start at the root of the
  // drive; without the launcher's folder every source would ("\<name>").
  if (!userDataDir || !userDataDir[0] || !moduleDir || !moduleDir[0] || !IsFolder(userDataDir)) return outcome;
  outcome.ran = true;
  CopyPass pass{moduleDir, userDataDir, removeMode ? MirrorMode::kRemove : MirrorMode::kCopy, outcome};
  ReadListSection(L"\\UserData\\CopyToAppData", iniPath,
                  [&pass](const wchar_t* name, const wchar_t* value) { MirrorEntry(pass, name, value); });
  return outcome;
}
