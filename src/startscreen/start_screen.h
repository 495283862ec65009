#pragma once

#include "common/limits.h"
#include "platform/unique_any.h"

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
// ktstartscreen.exe, found along the absolute folders of `searchPath`, beside
// the launcher or in the system folders; the id of its main thread, 0 when
// none was started. Without a user or common data folder nothing is done.
// `process` receives the start screen's process, which the launch keeps
// until it ends.
unsigned long LaunchStartScreen(const StartScreenParams& params, const wchar_t* searchPath,
                                platform::UniqueHandle& process);

// LaunchStartScreen with `programFolder` (none when empty) in place of the
// launcher's own folder. The profile's work runs under the user data
// folder's lock, waited for up to `lockWait` ms.
unsigned long LaunchStartScreenFrom(const StartScreenParams& params, const wchar_t* programFolder,
                                    const wchar_t* searchPath = L"", unsigned long lockWait = kUserDataLockWaitMs,
                                    platform::UniqueHandle* process = nullptr);

// Check mode: composes the same paths, reports the folders, both stamps and
// the stale decision, whether the mirror would run and whether its source
// folder is there, and looks the program up; a missing source folder that
// the mirror would need and a program not found are problems. Creates,
// deletes, writes and starts nothing. True when the start screen would be
// started.
bool CheckStartScreen(const StartScreenParams& params, const wchar_t* searchPath);

// CheckStartScreen with `programFolder` in place of the launcher's own folder.
bool CheckStartScreenFrom(const StartScreenParams& params, const wchar_t* programFolder,
                          const wchar_t* searchPath = L"");
