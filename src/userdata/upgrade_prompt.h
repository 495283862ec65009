#pragma once
#include <windows.h>

// Asks once after an upgrade whether to keep the custom settings: keep writes
// UserDataDir through `productKeyFullAccess`, reset backs up "*.cfg".
// Shown only when <userDataDir>\Config\cfg.ini is a file. False when the
// question was due but the dialog could not be shown: it is still open.
bool ShowUpgradePrompt(HKEY productKeyFullAccess, const wchar_t* userDataDir, const wchar_t* productTitle,
                       const wchar_t* translationFilePath, HINSTANCE instance);

// Whether a start would show the prompt: <userDataDir>\Config\cfg.ini is a
// file. Only looks.
bool UpgradePromptDue(const wchar_t* userDataDir);
