#include "userdata/data_folders.h"

#include "common/limits.h"
#include "platform/files.h"
#include "platform/shell_folders.h"

namespace {

bool IsEmpty(const wchar_t* text) { return !text || !text[0]; }

// Appends one level; the user data folder is created when missing (a failed
// creation is not an error), the common one must exist already.
bool AppendLevel(DataFolderKind kind, text::Span path, const wchar_t* name) {
  if (!text::Append(path, name)) return false;
  if (platform::PathExists(path.data)) return true;
  if (kind == DataFolderKind::kCommon) return false;
  platform::CreateFolder(path.data);
  return true;
}

}  // namespace

void ComposeDataFolderImpl(DataFolderKind kind, const wchar_t* baseFolder, const wchar_t* companyName,
                           const wchar_t* productTitle, text::Span out) {
  text::Clear(out);
  if (IsEmpty(companyName) || IsEmpty(productTitle) || IsEmpty(baseFolder)) return;
  if (text::Length(baseFolder) + text::Length(productTitle) + text::Length(companyName) + 3 > kPathChars) return;

  wchar_t path[kPathChars] = {};
  text::Copy(path, baseFolder);
  if (path[text::Length(path) - 1] != L'\\') text::Append(path, L"\\");
  // A base folder that is not there is handed on as it stands.
  if (platform::PathExists(path)) {
    if (!AppendLevel(kind, path, companyName) || !text::Append(path, L"\\") ||
        !AppendLevel(kind, path, productTitle)) {
      return;
    }
  }
  if (!text::Copy(out, path)) text::Clear(out);
}

void ComposeDataFolder(DataFolderKind kind, const wchar_t* companyName, const wchar_t* productTitle, text::Span out) {
  wchar_t base[kPathChars] = {};
  int csidl = kind == DataFolderKind::kUser ? platform::kRoamingAppData : platform::kCommonAppData;
  bool found = !IsEmpty(companyName) && !IsEmpty(productTitle) && platform::ShellFolderPath(csidl, base);
  ComposeDataFolderImpl(kind, found ? base : nullptr, companyName, productTitle, out);
}
