#include "userdata/registry_state.h"

#include "common/limits.h"
#include "common/trace.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "userdata/upgrade_prompt.h"

namespace {

constexpr size_t kValueChars = 260;  // 520 bytes
constexpr size_t kSubkeyNameChars = 520;
constexpr wchar_t kUserDataDir[] = L"UserDataDir";
constexpr wchar_t kJustUpgraded[] = L"JustUpgraded";

// What the start does with an upgrade marker it finds.
enum class MarkerStep {
  kConsume,  // a normal start: the prompt step, then the marker is deleted and the profiles marked
  kLeave,    // register mode: not even looked at
  kReport,   // check mode: looked at and reported, nothing consumed
};

// An empty key path would open the root itself.
bool HasProductKey(const wchar_t* productKey) { return productKey && productKey[0]; }

// The root's name for the lines; tests use keys of their own.
const wchar_t* RootName(HKEY root) {
  if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER\\";
  if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE\\";
  return L"";
}

// Why a read of a value failed, for a line: missing, too long, or the system's error.
void TraceUnread(const wchar_t* what, unsigned long error, const wchar_t* consequence) {
  if (error == ERROR_FILE_NOT_FOUND) {
    trace::Line(L"%s: not present%s", what, consequence);
  } else if (error == ERROR_MORE_DATA) {
    trace::Line(L"%s: longer than 520 bytes, so not read%s", what, consequence);
  } else {
    trace::Line(L"%s: not read (%s)%s", what, trace::ErrorText(error).get(), consequence);
  }
}

// Any type counts; a value that does not fit 520 bytes is not found.
bool HasUpgradeMarker(HKEY key) {
  unsigned char data[kValueChars * sizeof(wchar_t)] = {};
  if (platform::QueryRegistryValue(key, kJustUpgraded, data, sizeof data)) {
    trace::Line(L"JustUpgraded: present");
    return true;
  }
  if (trace::On()) TraceUnread(kJustUpgraded, platform::LastError(), L": no upgrade step");
  return false;
}

// Calls `each` with every subkey name of <productKey>\Profiles; false when
// that key does not open.
template <typename Fn>
bool ForEachProfile(HKEY root, const wchar_t* productKey, Fn&& each) {
  wchar_t path[kPathChars] = {};
  if (!HasProductKey(productKey) || text::Format(path, L"%s\\Profiles", productKey) < 0) return false;
  platform::UniqueHKey profiles = platform::OpenRegistryKey(root, path, platform::kReadAccess);
  if (!profiles) {
    if (trace::On()) {
      trace::Line(L"%s%s: cannot be opened (%s): no profile to mark", RootName(root), path,
                  trace::ErrorText(platform::LastError()).get());
    }
    return false;
  }
  wchar_t name[kSubkeyNameChars];
  for (unsigned long index = 0; platform::EnumRegistrySubkey(profiles.get(), index, name); ++index) {
    each(profiles.get(), name);
  }
  return true;
}

// Check mode: what a start would do with the marker, with nothing consumed.
void ReportUpgradeStep(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir) {
  platform::UniqueHKey key = platform::OpenRegistryKey(root, productKey, platform::kFullAccess);
  if (!key) {
    trace::Line(L"a start would leave JustUpgraded in place: the key cannot be opened with full access (%s)",
                trace::ErrorText(platform::LastError()).get());
    return;
  }
  key.reset();
  if (!userDataDir || !userDataDir[0]) {
    trace::Line(L"a start would consume JustUpgraded without the upgrade prompt: no user data folder");
  } else if (UpgradePromptDue(userDataDir)) {
    trace::Line(L"a start would show the upgrade prompt, then delete JustUpgraded");
  } else {
    trace::Line(L"a start would delete JustUpgraded without the upgrade prompt");
  }
  unsigned profiles = 0;
  if (ForEachProfile(root, productKey, [&profiles](HKEY, const wchar_t*) { ++profiles; })) {
    trace::Line(L"a start would mark %u profile%s with JustUpgraded", profiles, profiles == 1 ? L"" : L"s");
  }
}

void ConsumeUpgradeMarker(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir,
                          const UpgradePromptInputs& prompt, UpgradePromptStep promptStep) {
  platform::UniqueHKey key = platform::OpenRegistryKey(root, productKey, platform::kFullAccess);
  if (!key) {
    if (trace::On()) {
      trace::Line(L"JustUpgraded stays for the next start: the key cannot be opened with full access (%s)",
                  trace::ErrorText(platform::LastError()).get());
    }
    return;
  }
  // Without a user data folder the settings file would be looked for at the root of the drive.
  // A question that could not be asked leaves the whole step, profiles
  // included, to the next start: the application never sees half of it.
  if (!userDataDir || !userDataDir[0]) {
    trace::Line(L"no user data folder: no upgrade prompt");
  } else if (!promptStep(key.get(), userDataDir, prompt.productTitle, prompt.translationFilePath, prompt.instance)) {
    trace::Line(L"the upgrade question is still open: JustUpgraded and the profiles stay for the next start");
    return;
  }
  if (platform::DeleteRegistryValue(key.get(), kJustUpgraded)) {
    trace::Line(L"JustUpgraded deleted");
  } else if (trace::On()) {
    trace::Line(L"JustUpgraded could not be deleted (%s)", trace::ErrorText(platform::LastError()).get());
  }
  key.reset();
  MarkProfilesUpgradedImpl(root, productKey);
}

// The stored UserDataDir against the user data folder, and what follows from it.
void TraceStoredFolder(bool read, unsigned long error, const wchar_t* stored, const wchar_t* userDataDir,
                       bool changed, MarkerStep step) {
  const wchar_t* mirror = step == MarkerStep::kLeave    ? L"no mirroring in register mode"
                          : step == MarkerStep::kReport ? L"a start would mirror the data into it"
                                                        : L"the data is mirrored into it";
  wchar_t why[kPathChars + 128];
  if (!changed) {
    text::Copy(why, read ? L"same as the user data folder: no mirroring" : L"no user data folder either: no mirroring");
  } else {
    text::Format(why, L"the user data folder %s differs: %s", userDataDir && userDataDir[0] ? userDataDir : L"\"\"",
                 mirror);
  }
  if (read) {
    trace::Line(L"UserDataDir stored: %s (%s)", stored[0] ? stored : L"\"\"", why);
    return;
  }
  wchar_t consequence[kPathChars + 128];
  text::Format(consequence, L" (%s)", why);
  TraceUnread(kUserDataDir, error, consequence);
}

bool ReadState(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir, MarkerStep step,
               const UpgradePromptInputs* prompt, UpgradePromptStep promptStep) {
  wchar_t stored[kValueChars] = {};
  platform::UniqueHKey key;
  bool read = false;
  unsigned long error = ERROR_FILE_NOT_FOUND;
  if (!HasProductKey(productKey)) {
    trace::Line(L"product key \"\": no registry values are read or written");
  } else {
    key = platform::OpenRegistryKey(root, productKey, platform::kReadAccess);
    if (!key) {
      unsigned long error = platform::LastError();
      if (error == ERROR_FILE_NOT_FOUND) {
        trace::Line(L"%s%s: not there yet: the first start of this product for this user", RootName(root),
                    productKey);
      } else if (trace::On()) {
        trace::Line(L"%s%s: cannot be opened for reading (%s): no upgrade step, no stored UserDataDir",
                    RootName(root), productKey, trace::ErrorText(error).get());
      }
    } else {
      trace::Line(L"%s%s: opened for reading", RootName(root), productKey);
    }
  }
  if (key) {
    if (step == MarkerStep::kLeave) {
      trace::Line(L"JustUpgraded: not looked at in register mode");
    } else if (HasUpgradeMarker(key.get())) {
      if (step == MarkerStep::kReport) {
        ReportUpgradeStep(root, productKey, userDataDir);
      } else {
        ConsumeUpgradeMarker(root, productKey, userDataDir, *prompt, promptStep);
      }
    }
    // Read after the prompt step, which may have stored it.
    read = platform::QueryRegistryText(key.get(), kUserDataDir, stored);
    if (!read && trace::On()) error = platform::LastError();
  }
  bool changed = !text::Equal(userDataDir, stored);
  if (trace::On()) TraceStoredFolder(read, error, stored, userDataDir, changed, step);
  return changed;
}

}  // namespace

bool ReadUserDataStateImpl(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir, bool registerMode,
                           const UpgradePromptInputs& prompt, UpgradePromptStep promptStep) {
  return ReadState(root, productKey, userDataDir, registerMode ? MarkerStep::kLeave : MarkerStep::kConsume, &prompt,
                   promptStep);
}

bool CheckUserDataStateImpl(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir) {
  return ReadState(root, productKey, userDataDir, MarkerStep::kReport, nullptr, nullptr);
}

void MarkProfilesUpgradedImpl(HKEY root, const wchar_t* productKey) {
  unsigned marked = 0;
  unsigned profiles = 0;
  bool opened = ForEachProfile(root, productKey, [&](HKEY parent, const wchar_t* name) {
    ++profiles;
    platform::UniqueHKey profile = platform::CreateRegistryKey(parent, name, platform::kFullAccess);
    if (profile && platform::SetRegistryText(profile.get(), kJustUpgraded, L"")) {
      ++marked;
    } else if (trace::On()) {
      trace::Line(L"profile %s could not be marked (%s)", name, trace::ErrorText(platform::LastError()).get());
    }
  });
  if (opened) trace::Line(L"profiles marked with JustUpgraded: %u of %u", marked, profiles);
}

void RecordUserDataDirImpl(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir) {
  if (!HasProductKey(productKey)) {
    trace::Line(L"UserDataDir not recorded: no product key");
    return;
  }
  platform::UniqueHKey key = platform::CreateRegistryKey(root, productKey, platform::kFullAccess);
  if (!key) {
    if (trace::On()) {
      trace::Line(L"UserDataDir not recorded: %s%s could not be created (%s)", RootName(root), productKey,
                  trace::ErrorText(platform::LastError()).get());
    }
  } else if (platform::SetRegistryText(key.get(), kUserDataDir, userDataDir)) {
    trace::Line(L"UserDataDir recorded: %s", userDataDir && userDataDir[0] ? userDataDir : L"\"\"");
  } else if (trace::On()) {
    trace::Line(L"UserDataDir not recorded: could not be written (%s)", trace::ErrorText(platform::LastError()).get());
  }
}

void ForgetUserDataDirImpl(HKEY root, const wchar_t* productKey) {
  if (!HasProductKey(productKey)) {
    trace::Line(L"UserDataDir not deleted: no product key");
    return;
  }
  platform::UniqueHKey key = platform::OpenRegistryKey(root, productKey, platform::kFullAccess);
  if (!key) {
    if (trace::On()) {
      trace::Line(L"UserDataDir not deleted: %s%s cannot be opened with full access (%s)", RootName(root),
                  productKey, trace::ErrorText(platform::LastError()).get());
    }
  } else if (platform::DeleteRegistryValue(key.get(), kUserDataDir)) {
    trace::Line(L"UserDataDir deleted");
  } else if (trace::On()) {
    unsigned long error = platform::LastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      trace::Line(L"UserDataDir: none stored, nothing to delete");
    } else {
      trace::Line(L"UserDataDir could not be deleted (%s)", trace::ErrorText(error).get());
    }
  }
}

void ReadInstallerBuildImpl(HKEY root, const wchar_t* productKey, text::Span out) {
  text::Clear(out);
  wchar_t build[kValueChars] = {};
  if (!HasProductKey(productKey)) {
    trace::Line(L"InstallerBuild: \"\" (no product key)");
    return;
  }
  // 64-bit installers write the 64-bit view, 32-bit ones the 32-bit view.
  const wchar_t* view = L"64-bit view";
  platform::UniqueHKey key = platform::OpenRegistryKey(root, productKey, platform::kReadAccess | platform::kView64);
  if (!key && platform::LastError() == ERROR_FILE_NOT_FOUND) {
    view = L"32-bit view";
    key = platform::OpenRegistryKey(root, productKey, platform::kReadAccess | platform::kView32);
  }
  if (!key) {
    unsigned long error = platform::LastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      trace::Line(L"InstallerBuild: \"\" (the installer wrote no key %s%s)", RootName(root), productKey);
    } else if (trace::On()) {
      trace::Line(L"InstallerBuild: \"\" (%s%s cannot be opened for reading: %s)", RootName(root), productKey,
                  trace::ErrorText(error).get());
    }
    return;
  }
  if (!platform::QueryRegistryText(key.get(), L"InstallerBuild", build)) {
    if (trace::On()) TraceUnread(L"InstallerBuild", platform::LastError(), L": \"\" for the start screen");
    return;
  }
  if (!text::Copy(out, build)) text::Clear(out);
  trace::Line(L"InstallerBuild: %s (%s%s, %s)", out.data[0] ? out.data : L"\"\"", RootName(root), productKey, view);
}

bool ReadUserDataState(const wchar_t* productKey, const wchar_t* userDataDir, bool registerMode,
                       const UpgradePromptInputs& prompt) {
  return ReadUserDataStateImpl(HKEY_CURRENT_USER, productKey, userDataDir, registerMode, prompt, ShowUpgradePrompt);
}

bool CheckUserDataState(const wchar_t* productKey, const wchar_t* userDataDir) {
  return CheckUserDataStateImpl(HKEY_CURRENT_USER, productKey, userDataDir);
}

void MarkProfilesUpgraded(const wchar_t* productKey) { MarkProfilesUpgradedImpl(HKEY_CURRENT_USER, productKey); }

void RecordUserDataDir(const wchar_t* productKey, const wchar_t* userDataDir) {
  RecordUserDataDirImpl(HKEY_CURRENT_USER, productKey, userDataDir);
}

void ForgetUserDataDir(const wchar_t* productKey) { ForgetUserDataDirImpl(HKEY_CURRENT_USER, productKey); }

void ReadInstallerBuild(const wchar_t* productKey, text::Span out) {
  ReadInstallerBuildImpl(HKEY_LOCAL_MACHINE, productKey, out);
}
