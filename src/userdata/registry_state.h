#pragma once
#include <windows.h>

#include "platform/text.h"

// What the upgrade prompt needs besides the product key's full-access handle.
struct UpgradePromptInputs {
  HINSTANCE instance;
  const wchar_t* productTitle;
  const wchar_t* translationFilePath;
};

// The upgrade prompt step, run with the product key open for full access;
// false when the question is still open (the dialog could not be shown).
using UpgradePromptStep = bool (*)(HKEY productKeyFullAccess, const wchar_t* userDataDir, const wchar_t* productTitle,
                                   const wchar_t* translationFilePath, HINSTANCE instance);

// Every operation works under HKEY_CURRENT_USER, except ReadInstallerBuild
// (HKEY_LOCAL_MACHINE). An empty productKey means no registry work at all.

// Consumes the upgrade marker (not in register mode) unless the question
// could not be asked, reads the stored UserDataDir and returns whether it
// differs from userDataDir.
bool ReadUserDataState(const wchar_t* productKey, const wchar_t* userDataDir, bool registerMode,
                       const UpgradePromptInputs& prompt);
// Check mode: the same reads, reporting what a start would do with an
// upgrade marker (the prompt due or not, the profiles it would mark) while
// consuming, writing and showing nothing.
bool CheckUserDataState(const wchar_t* productKey, const wchar_t* userDataDir);
// Sets an empty "JustUpgraded" in every subkey of <productKey>\Profiles.
void MarkProfilesUpgraded(const wchar_t* productKey);
void RecordUserDataDir(const wchar_t* productKey, const wchar_t* userDataDir);
void ForgetUserDataDir(const wchar_t* productKey);
// "InstallerBuild" under HKEY_LOCAL_MACHINE; empty when missing.
void ReadInstallerBuild(const wchar_t* productKey, text::Span out);

// The same under a given root key, with a given prompt step.
bool ReadUserDataStateImpl(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir, bool registerMode,
                           const UpgradePromptInputs& prompt, UpgradePromptStep promptStep);
bool CheckUserDataStateImpl(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir);
void MarkProfilesUpgradedImpl(HKEY root, const wchar_t* productKey);
void RecordUserDataDirImpl(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir);
void ForgetUserDataDirImpl(HKEY root, const wchar_t* productKey);
void ReadInstallerBuildImpl(HKEY root, const wchar_t* productKey, text::Span out);
