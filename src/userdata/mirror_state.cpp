#include "userdata/mirror_state.h"

#include "common/trace.h"
#include "platform/modules.h"
#include "platform/registry.h"

namespace {

constexpr wchar_t kUserDataDir[] = L"UserDataDir";

bool HasProductKey(const wchar_t* productKey) { return productKey && productKey[0]; }

}  // namespace

MirrorState ReadMirrorState(HKEY root, const wchar_t* productKey) {
  MirrorState state;
  if (!HasProductKey(productKey)) return state;
  platform::UniqueHKey key = platform::OpenRegistryKey(root, productKey, platform::kReadAccess);
  if (!key) return state;
  platform::QueryRegistryText(key.get(), kUserDataDir, state.recorded);
  wchar_t mark[kPathChars] = {};
  // Any value counts, one too long for the buffer included.
  state.marked = platform::QueryRegistryText(key.get(), kMirrorIncomplete, mark) ||
                 platform::LastError() == ERROR_MORE_DATA;
  return state;
}

bool MarkMirrorIncomplete(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir) {
  if (!HasProductKey(productKey)) {
    trace::Line(L"MirrorIncomplete not set: no product key");
    return false;
  }
  platform::UniqueHKey key = platform::CreateRegistryKey(root, productKey, platform::kFullAccess);
  if (key && platform::SetRegistryText(key.get(), kMirrorIncomplete, userDataDir)) {
    trace::Line(L"MirrorIncomplete set: the pass counts as incomplete until it completes");
    return true;
  }
  if (trace::On()) {
    trace::Line(L"MirrorIncomplete could not be set (%s)", trace::ErrorText(platform::LastError()).get());
  }
  return false;
}

void ClearMirrorIncomplete(HKEY root, const wchar_t* productKey) {
  if (!HasProductKey(productKey)) return;
  platform::UniqueHKey key = platform::OpenRegistryKey(root, productKey, platform::kFullAccess);
  if (key && platform::DeleteRegistryValue(key.get(), kMirrorIncomplete)) {
    trace::Line(L"MirrorIncomplete deleted");
    return;
  }
  unsigned long error = platform::LastError();
  if (error != ERROR_FILE_NOT_FOUND && trace::On()) {
    trace::Line(L"MirrorIncomplete could not be deleted (%s)", trace::ErrorText(error).get());
  }
}
