#pragma once

// The nine texts handed to the start screen, owned by the launch sequence.
struct StartScreenParams {
  const wchar_t* commonDataDir;
  const wchar_t* userDataDir;
  const wchar_t* ddeServerAppName;
  const wchar_t* registeredUser;
  const wchar_t* registeredCompany;
  const wchar_t* startScreenProfile;
  const wchar_t* productTitle;
  const wchar_t* versionText;
  const wchar_t* installerBuild;
};

// Prepares the profile folder, writes its parameter file and starts
// ktstartscreen.exe; the id of its main thread, 0 when none was started.
// Without a user or common data folder nothing is done.
unsigned long LaunchStartScreen(const StartScreenParams& params);

// LaunchStartScreen with the program looked up first in `programFolder`
// (none when empty) instead of the launcher's own folder.
unsigned long LaunchStartScreenFrom(const StartScreenParams& params, const wchar_t* programFolder);

