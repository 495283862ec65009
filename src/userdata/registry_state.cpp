#include "userdata/registry_state.h"

#include "common/limits.h"
#include "platform/registry.h"
#include "userdata/upgrade_prompt.h"

namespace {

constexpr size_t kValueChars = 260;  // 520 bytes
constexpr size_t kSubkeyNameChars = 520;
constexpr wchar_t kUserDataDir[] = L"UserDataDir";
constexpr wchar_t kJustUpgraded[] = L"JustUpgraded";

// An empty key path would open the root itself.
bool HasProductKey(const wchar_t* productKey) { return productKey && productKey[0]; }

// Any type counts; a value that does not fit 520 bytes is not found.
bool HasUpgradeMarker(HKEY key) {
  unsigned char data[kValueChars * sizeof(wchar_t)] = {};
  return platform::QueryRegistryValue(key, kJustUpgraded, data, sizeof data);
}

void ConsumeUpgradeMarker(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir,
                          const UpgradePromptInputs& prompt, UpgradePromptStep promptStep) {
  platform::UniqueHKey key = platform::OpenRegistryKey(root, productKey, platform::kFullAccess);
  if (!key) return;
  // Without a user data folder the settings file would be looked for at the root of the drive.
  // A question that could not be asked leaves the whole step, profiles
  // included, to the next start: the application never sees half of it.
  if (userDataDir && userDataDir[0] &&
      !promptStep(key.get(), userDataDir, prompt.productTitle, prompt.translationFilePath, prompt.instance)) {
    return;
  }
  platform::DeleteRegistryValue(key.get(), kJustUpgraded);
  key.reset();
  MarkProfilesUpgradedImpl(root, productKey);
}

}  // namespace

bool ReadUserDataStateImpl(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir, bool registerMode,
                           const UpgradePromptInputs& prompt, UpgradePromptStep promptStep) {
  wchar_t stored[kValueChars] = {};
  platform::UniqueHKey key;
  if (HasProductKey(productKey)) key = platform::OpenRegistryKey(root, productKey, platform::kReadAccess);
  if (key) {
    if (!registerMode && HasUpgradeMarker(key.get())) {
      ConsumeUpgradeMarker(root, productKey, userDataDir, prompt, promptStep);
    }
    // Read after the prompt step, which may have stored it.
    platform::QueryRegistryText(key.get(), kUserDataDir, stored);
  }
  return !text::Equal(userDataDir, stored);
}

void MarkProfilesUpgradedImpl(HKEY root, const wchar_t* productKey) {
  wchar_t path[kPathChars] = {};
  if (!HasProductKey(productKey) || text::Format(path, L"%s\\Profiles", productKey) < 0) return;
  platform::UniqueHKey profiles = platform::OpenRegistryKey(root, path, platform::kReadAccess);
  if (!profiles) return;
  wchar_t name[kSubkeyNameChars];
  for (unsigned long index = 0; platform::EnumRegistrySubkey(profiles.get(), index, name); ++index) {
    platform::UniqueHKey profile = platform::CreateRegistryKey(profiles.get(), name, platform::kFullAccess);
    if (profile) platform::SetRegistryText(profile.get(), kJustUpgraded, L"");
  }
}

void RecordUserDataDirImpl(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir) {
  if (!HasProductKey(productKey)) return;
  platform::UniqueHKey key = platform::CreateRegistryKey(root, productKey, platform::kFullAccess);
  if (key) platform::SetRegistryText(key.get(), kUserDataDir, userDataDir);
}

void ForgetUserDataDirImpl(HKEY root, const wchar_t* productKey) {
  if (!HasProductKey(productKey)) return;
  platform::UniqueHKey key = platform::OpenRegistryKey(root, productKey, platform::kFullAccess);
  if (key) platform::DeleteRegistryValue(key.get(), kUserDataDir);
}

void ReadInstallerBuildImpl(HKEY root, const wchar_t* productKey, text::Span out) {
  text::Clear(out);
  wchar_t build[kValueChars] = {};
  if (!HasProductKey(productKey)) return;
  platform::UniqueHKey key = platform::OpenRegistryKey(root, productKey, platform::kReadAccess);
  if (!key || !platform::QueryRegistryText(key.get(), L"InstallerBuild", build)) return;
  if (!text::Copy(out, build)) text::Clear(out);
}

bool ReadUserDataState(const wchar_t* productKey, const wchar_t* userDataDir, bool registerMode,
                       const UpgradePromptInputs& prompt) {
  return ReadUserDataStateImpl(HKEY_CURRENT_USER, productKey, userDataDir, registerMode, prompt, ShowUpgradePrompt);
}

void MarkProfilesUpgraded(const wchar_t* productKey) { MarkProfilesUpgradedImpl(HKEY_CURRENT_USER, productKey); }

void RecordUserDataDir(const wchar_t* productKey, const wchar_t* userDataDir) {
  RecordUserDataDirImpl(HKEY_CURRENT_USER, productKey, userDataDir);
}

void ForgetUserDataDir(const wchar_t* productKey) { ForgetUserDataDirImpl(HKEY_CURRENT_USER, productKey); }

void ReadInstallerBuild(const wchar_t* productKey, text::Span out) {
  ReadInstallerBuildImpl(HKEY_LOCAL_MACHINE, productKey, out);
}
