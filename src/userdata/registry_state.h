#pragma once
#include <windows.h>

#include "platform/text.h"

// What the upgrade prompt needs besides the product key's full-access handle.
struct UpgradePromptInputs {
  HINSTANCE instance;
  const wchar_t* productTitle;
  const wchar_t* translationFilePath;
};

// Consumes the upgrade marker (not in register mode), reads the stored
// UserDataDir and returns whether it differs from userDataDir.
bool ReadUserDataState(const wchar_t* productKey, const wchar_t* userDataDir, bool registerMode,
                       const UpgradePromptInputs& prompt);
void MarkProfilesUpgraded(const wchar_t* productKey);
void RecordUserDataDir(const wchar_t* productKey, const wchar_t* userDataDir);
void ForgetUserDataDir(const wchar_t* productKey);
// "InstallerBuild" under HKEY_LOCAL_MACHINE; empty when missing.
void ReadInstallerBuild(const wchar_t* productKey, text::Span out);
