#pragma once

// Mirrors every entry of "\UserData\CopyToAppData" from the launcher's folder
// into the user data folder (copy mode), or removes unchanged copies (remove mode).
void RunCopyToAppData(const wchar_t* iniPath, const wchar_t* moduleDir, const wchar_t* userDataDir, bool removeMode);
