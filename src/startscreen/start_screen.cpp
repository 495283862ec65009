#include "startscreen/start_screen.h"

#include "common/limits.h"
#include "common/module_lookup.h"
#include "platform/files.h"
#include "platform/process_start.h"
#include "platform/text.h"
#include "startscreen/joined_text.h"
#include "startscreen/parameter_file.h"
#include "startscreen/profile_deletion.h"
#include "startscreen/profile_folder_name.h"
#include "startscreen/version_stamp.h"
#include "userdata/mirror_folder.h"

namespace {

constexpr wchar_t kProgramName[] = L"ktstartscreen.exe";

struct StartScreenPaths {
  platform::HeapText startScreenFolder;  // <userDataDir>\ss20
  platform::HeapText profilesFolder;     // ...\profiles
  platform::HeapText profileFolder;      // ...\<folder name of the profile>
  platform::HeapText sourceFolder;       // <commonDataDir>\ss20\ktss_files
  platform::HeapText profileStamp;
  platform::HeapText sourceStamp;
  platform::HeapText parameterFile;
  platform::HeapText settingsFile;
};

bool ComposePaths(const StartScreenParams& params, StartScreenPaths& paths) noexcept {
  platform::HeapText folderName = ProfileFolderName(params.startScreenProfile);
  if (!folderName) return false;
  paths.startScreenFolder = JoinTexts({params.userDataDir, L"\\ss20"});
  paths.profilesFolder = JoinTexts({paths.startScreenFolder.get(), L"\\profiles"});
  paths.profileFolder = JoinTexts({paths.profilesFolder.get(), L"\\", folderName.get()});
  paths.sourceFolder = JoinTexts({params.commonDataDir, L"\\ss20\\ktss_files"});
  paths.profileStamp = JoinTexts({paths.profileFolder.get(), L"\\last.version"});
  paths.sourceStamp = JoinTexts({paths.sourceFolder.get(), L"\\last.version"});
  paths.parameterFile = JoinTexts({paths.profileFolder.get(), L"\\ini.xml"});
  paths.settingsFile = JoinTexts({paths.profileFolder.get(), L"\\ssini.xml"});
  return paths.startScreenFolder && paths.profilesFolder && paths.profileFolder && paths.sourceFolder &&
         paths.profileStamp && paths.sourceStamp && paths.parameterFile && paths.settingsFile;
}

bool PathExists(const wchar_t* path) noexcept { return platform::FindEntry(path).found; }

bool EnsureFolder(const wchar_t* path) noexcept { return PathExists(path) || platform::CreateFolder(path); }

// The profile folder holds both start screen files, or the mirror fills it
// from the shipped files; false when the source folder cannot be listed.
bool FillProfileFolder(const StartScreenPaths& paths) noexcept {
  if (PathExists(paths.parameterFile.get()) && PathExists(paths.settingsFile.get())) return true;
  return MirrorFolder(paths.sourceFolder.get(), paths.profileFolder.get(), MirrorMode::kCopy) != 0;
}

// "ktstartscreen.exe" and the quoted parameter file; the program itself is
// found the way the libraries are (the launcher's folder, the system folders,
// the absolute folders of PATH) and started by that full path, so that one
// lying in the current folder is never run.
unsigned long StartProgram(const wchar_t* programFolder, const wchar_t* parameterFile) noexcept {
  platform::HeapText commandLine = JoinTexts({kProgramName, L" \"", parameterFile, L"\""});
  wchar_t program[kLongPathChars];
  if (!commandLine || ResolveModulePath(kProgramName, programFolder, program) == 0) return 0;
  return platform::StartProcess(program, commandLine.get());
}

}  // namespace

unsigned long LaunchStartScreenFrom(const StartScreenParams& params, const wchar_t* programFolder) {
  // Without the data folders every path here would start at the drive's root.
  if (!params.userDataDir[0] || !params.commonDataDir[0]) return 0;
  StartScreenPaths paths;
  if (!ComposePaths(params, paths)) return 0;
  if (!EnsureFolder(paths.startScreenFolder.get()) || !EnsureFolder(paths.profilesFolder.get())) return 0;
  if (IsProfileStale(paths.profileStamp.get(), paths.sourceStamp.get())) DeleteStaleProfile(paths.profileFolder.get());
  if (!EnsureFolder(paths.profileFolder.get())) return 0;
  if (!FillProfileFolder(paths)) return 0;
  WriteStartScreenParams(params, paths.parameterFile.get(), paths.profileFolder.get());
  return StartProgram(programFolder, paths.parameterFile.get());
}

unsigned long LaunchStartScreen(const StartScreenParams& params) {
  // Empty when the launcher's path does not fit: the program is then looked
  // for in the system folders and along PATH only.
  wchar_t programFolder[kPathChars] = {};
  LauncherFolder(programFolder);
  return LaunchStartScreenFrom(params, programFolder);
}
