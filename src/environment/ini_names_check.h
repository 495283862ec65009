#pragma once
// Check mode: names in the launcher INI file that the launcher never reads,
// so that a typo ("[Strater]", "Dri=") is named where it is, not only by its
// consequence far away.

// Every section and every key of the sections the launcher reads keys of
// ("Starter", "\Configuration", "\Configuration\nPlat\<platform>") that it
// does not know, as warnings, with the nearest known name when it is close.
// The list sections' entries are data, not names. The number of warnings.
unsigned CheckIniNames(const wchar_t* iniPath);
