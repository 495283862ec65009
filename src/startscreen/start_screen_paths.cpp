#include "startscreen/start_screen_paths.h"

#include "common/module_lookup.h"
#include "common/trace.h"
#include "platform/files.h"
#include "startscreen/joined_text.h"
#include "startscreen/profile_folder_name.h"

bool HasDataFolders(const StartScreenParams& params) noexcept {
  if (!params.userDataDir[0]) {
    trace::Line(L"no start screen because the user data folder is not known");
    return false;
  }
  if (!params.commonDataDir[0]) {
    trace::Line(L"no start screen because the common data folder is not known");
    return false;
  }
  return true;
}

bool ComposeStartScreenPaths(const StartScreenParams& params, StartScreenPaths& paths) noexcept {
  platform::HeapText folderName = ProfileFolderName(params.startScreenProfile);
  if (folderName) {
    paths.startScreenFolder = JoinTexts({params.userDataDir, L"\\ss20"});
    paths.profilesFolder = JoinTexts({paths.startScreenFolder.get(), L"\\profiles"});
    paths.profileFolder = JoinTexts({paths.profilesFolder.get(), L"\\", folderName.get()});
    paths.sourceFolder = JoinTexts({params.commonDataDir, L"\\ss20\\ktss_files"});
    paths.profileStamp = JoinTexts({paths.profileFolder.get(), L"\\last.version"});
    paths.sourceStamp = JoinTexts({paths.sourceFolder.get(), L"\\last.version"});
    paths.parameterFile = JoinTexts({paths.profileFolder.get(), L"\\ini.xml"});
    paths.settingsFile = JoinTexts({paths.profileFolder.get(), L"\\ssini.xml"});
  }
  bool composed = folderName && paths.startScreenFolder && paths.profilesFolder && paths.profileFolder &&
                  paths.sourceFolder && paths.profileStamp && paths.sourceStamp && paths.parameterFile &&
                  paths.settingsFile;
  if (!composed) trace::Line(L"no start screen because its paths cannot be composed (out of memory)");
  return composed;
}

ProfileFiles FindProfileFiles(const StartScreenPaths& paths) noexcept {
  ProfileFiles files;
  files.parameterFile = platform::FindEntry(paths.parameterFile.get()).found;
  // The decision needs the settings file only when the parameter file is
  // there; the trace tells both.
  if (files.parameterFile || trace::On()) files.settingsFile = platform::FindEntry(paths.settingsFile.get()).found;
  return files;
}

const wchar_t* DescribeProfileFiles(const ProfileFiles& files) noexcept {
  if (files.parameterFile) {
    return files.settingsFile ? L"ini.xml and ssini.xml are there" : L"the settings file ssini.xml is missing";
  }
  return files.settingsFile ? L"the parameter file ini.xml is missing"
                            : L"the parameter file ini.xml and the settings file ssini.xml are missing";
}

size_t FindStartScreenProgram(const wchar_t* programFolder, text::Span out) noexcept {
  return ResolveModulePath(kStartScreenProgram, programFolder, out);
}

platform::HeapText StartScreenCommandLine(const wchar_t* parameterFile) noexcept {
  return JoinTexts({kStartScreenProgram, L" \"", parameterFile, L"\""});
}
