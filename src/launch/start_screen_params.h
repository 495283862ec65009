#pragma once
// The nine texts the start screen is given, from the launch's record.
#include "common/limits.h"
#include "launch/launch_context.h"
#include "startscreen/start_screen.h"

// The texts formed for the start screen alone; they must outlive the call.
struct StartScreenTexts {
  wchar_t versionText[kPathChars] = {};
  wchar_t installerBuild[kPathChars] = {};
};

// Fills the parameters in their order: the data folders, the DDE name (-a or
// the title), the registered user and company, the profile (-p, else -r,
// else "<<Default>>"), the title, the version text and InstallerBuild.
StartScreenParams FillStartScreenParams(const LaunchContext& context, StartScreenTexts& texts);
