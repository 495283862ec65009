#include "environment/platform_selection.h"

#include "environment/environment_values.h"
#include "environment/ini_values.h"
#include "environment/path_list.h"
#include "common/fatal_error.h"
#include "common/limits.h"
#include "platform/files.h"
#include "platform/ini.h"

namespace {

const wchar_t kConfiguration[] = L"\\Configuration";
const wchar_t kPlatformKey[] = L"nPlat";
const wchar_t kInsert5[] = L"%5";
// Section names hold a name of up to 259 characters after their fixed part.
constexpr size_t kSectionChars = kPathChars + 32;

// <userDataDir>\Config\cfg.ini when it exists. Without a user data folder
// there is no such file: nothing is built from an empty prefix.
bool FindUserSettingsFile(const wchar_t* userDataDir, text::Span out) {
  text::Clear(out);
  if (!userDataDir || !userDataDir[0]) return false;
  if (!text::Copy(out, userDataDir) || !text::Append(out, L"\\Config\\cfg.ini")) {
    text::Clear(out);
    return false;
  }
  return platform::FindEntry(out.data).found;
}

// "\Configuration", or "\Configuration\" and the -r name up to its first "=".
void FormConfigurationSection(const wchar_t* configName, text::Span out) {
  text::Copy(out, kConfiguration);
  if (!configName || !configName[0]) return;
  size_t length = 0;
  while (configName[length] && configName[length] != L'=') ++length;
  text::Append(out, L"\\");
  wchar_t name[kPathChars];
  text::CopyN(name, configName, length);
  text::Append(out, name);
}

void FormPlatformSection(const wchar_t* platform, text::Span out) {
  text::Copy(out, kConfiguration);
  text::Append(out, L"\\nPlat\\");
  text::Append(out, platform);
}

// Dir and McDataDir of a platform's section, typed values ("s" and the
// text): each key that is set replaces its text without the type character;
// a key not set leaves it as it was.
void ReadPlatformTexts(const wchar_t* iniPath, const wchar_t* platform, text::Span dir, text::Span mcDataDir) {
  wchar_t section[kSectionChars];
  FormPlatformSection(platform, section);
  wchar_t raw[kPathChars];
  if (ReadWholeIniValue(iniPath, section, L"Dir", raw) > 0) text::Copy(dir, raw + 1);
  if (ReadWholeIniValue(iniPath, section, L"McDataDir", raw) > 0) text::Copy(mcDataDir, raw + 1);
}

bool IsFolderPresent(const wchar_t* path) {
  if (!path[0]) return false;
  platform::FoundEntry entry = platform::FindEntry(path);
  return entry.found && entry.isFolder;
}

// The platform entry with "%5" replaced by `replacement`; empty when it would
// not fit its buffer (a path cut short is never checked or published).
void FormFolder(const wchar_t* entry, const wchar_t* replacement, text::Span out) {
  text::Clear(out);
  platform::HeapText folder = ReplaceLiteral(entry, kInsert5, replacement);
  if (folder && !text::Copy(out, folder.get())) text::Clear(out);
}

struct PlatformFolders {
  wchar_t dir[kPathChars] = {};
  wchar_t mcDataDir[kPathChars] = {};
  wchar_t folder[kPathChars] = {};
  wchar_t dataFolder[kPathChars] = {};
};

// Forms the platform folder and, with McDataDir, the platform data folder;
// true when each of them exists.
bool FormAndCheckFolders(const wchar_t* entry, PlatformFolders& p) {
  FormFolder(entry, p.dir, p.folder);
  text::Clear(p.dataFolder);
  if (p.mcDataDir[0]) FormFolder(entry, p.mcDataDir, p.dataFolder);
  return IsFolderPresent(p.folder) && (!p.mcDataDir[0] || IsFolderPresent(p.dataFolder));
}

struct UserSettings {
  bool present = false;
  wchar_t file[kPathChars] = {};
  wchar_t section[kSectionChars] = {};
};

void Remember(const UserSettings& settings, const wchar_t* value) {
  if (settings.present) platform::WriteIniValue(settings.file, settings.section, kPlatformKey, value);
}

// The platform to try first: from -b, else from the user's settings file;
// a -b name that differs from the stored one is to be remembered once its
// folders prove usable.
struct Choice {
  wchar_t name[kPathChars] = {};
  wchar_t remember[kPathChars + 1] = {};
  bool defaultTaken = false;
};

// The platform from -b or the user's settings; an empty name when neither
// names one.
void ChooseUserPlatform(const UserSettings& settings, const wchar_t* platformName, Choice& choice) {
  text::Copy(choice.name, platformName);
  if (!settings.present) return;
  if (choice.name[0]) {
    text::Copy(choice.remember, L"s");
    text::Append(choice.remember, choice.name);
  }
  wchar_t stored[kPathChars];
  size_t length = ReadWholeIniValue(settings.file, settings.section, kPlatformKey, stored);
  if (length >= 2 && !choice.name[0]) text::Copy(choice.name, stored + 1);
  if (text::Equal(choice.remember, stored)) text::Clear(choice.remember);
}

// Reads the platform's texts and checks its folders; false when its section
// or Dir is missing or its folders are.
bool TryPlatform(const wchar_t* iniPath, const wchar_t* entry, const wchar_t* name, PlatformFolders& p) {
  ReadPlatformTexts(iniPath, name, p.dir, p.mcDataDir);
  // An empty Dir would check the entry without its platform part.
  return p.dir[0] && FormAndCheckFolders(entry, p);
}

// Falls back to the launcher INI file's default platform when the chosen one
// cannot be used (no section, no Dir, folders missing); false when there is
// no default or it cannot be used either. The default's keys replace the
// first platform's texts; a key the default lacks keeps the first one's.
bool FallBackToDefault(const wchar_t* iniPath, const wchar_t* entry, bool defaultTaken, const UserSettings& settings,
                       PlatformFolders& p) {
  if (defaultTaken) return false;
  wchar_t raw[kPathChars];
  if (ReadWholeIniValue(iniPath, kConfiguration, kPlatformKey, raw) < 2) return false;
  const wchar_t* defaultName = raw + 1;
  if (!TryPlatform(iniPath, entry, defaultName, p)) return false;
  wchar_t remember[kPathChars + 1];
  text::Copy(remember, L"s");
  text::Append(remember, defaultName);
  Remember(settings, remember);
  return true;
}

// Replaces "%5" in the search path and PATH by the Dir text, every other
// character kept as it was, and publishes the result.
void PublishPlatform(text::Span searchPath, const PlatformFolders& p) {
  PublishVariable(L"CS_ADD_PATH", p.folder);
  if (p.dataFolder[0]) PublishVariable(L"CS_ADD_PATH", p.dataFolder);

  platform::HeapText replaced = ReplaceLiteral(searchPath.data, kInsert5, p.dir);
  if (!replaced) return;
  platform::HeapText rewritten =
      p.dataFolder[0] ? JoinTexts(replaced.get(), L";", p.dataFolder, L";") : std::move(replaced);
  if (!rewritten) return;
  CopyWholeEntries(searchPath, rewritten.get());
  PublishVariable(L"CS_WI_DIR_TREE", rewritten.get());

  platform::HeapText previous = ReadWholeVariable(L"PATH");
  if (!previous || text::Contains(previous.get(), rewritten.get())) return;
  platform::HeapText path = ReplaceLiteral(previous.get(), kInsert5, p.dir);
  if (path && p.dataFolder[0]) path = JoinTexts(path.get(), L";", p.dataFolder, L";");
  // An empty result removes PATH.
  if (path) PublishVariable(L"PATH", path.get());
}

}  // namespace

void SelectPlatform(text::Span searchPath, const wchar_t* iniPath, const wchar_t* userDataDir,
                    const wchar_t* configName, const wchar_t* platformName) {
  UserSettings settings;
  settings.present = FindUserSettingsFile(userDataDir, settings.file);
  FormConfigurationSection(configName, settings.section);

  Choice choice;
  ChooseUserPlatform(settings, platformName, choice);
  if (!choice.name[0]) {
    wchar_t raw[kPathChars];
    if (ReadWholeIniValue(iniPath, kConfiguration, kPlatformKey, raw) < 2) {
      FatalError(kStringNoPlatform, true);
      return;
    }
    text::Copy(choice.name, raw + 1);
    choice.defaultTaken = true;
    Remember(settings, raw);
  }

  wchar_t entry[kPathChars];
  FindEntryContaining(searchPath.data, kInsert5, entry);
  PlatformFolders p;
  if (TryPlatform(iniPath, entry, choice.name, p)) {
    // A -b choice is kept for later starts only once it proved usable.
    if (choice.remember[0]) Remember(settings, choice.remember);
  } else if (!FallBackToDefault(iniPath, entry, choice.defaultTaken, settings, p)) {
    FatalError(kStringNoPlatform, true);
    return;
  }
  PublishPlatform(searchPath, p);
}
