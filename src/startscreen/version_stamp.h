#pragma once

// The number at the start of a version stamp file: "%d" of its first 1023
// bytes. False when the file cannot be opened or read, or does not begin with
// a number.
bool ReadVersionStamp(const wchar_t* path, int& number) noexcept;

// A profile folder is stale when the source folder has a stamp and the
// profile folder has none, or a lower number than the source's. A stamp that
// cannot be read or holds no number leaves the profile folder as it is.
bool IsProfileStale(const wchar_t* profileStamp, const wchar_t* sourceStamp) noexcept;
