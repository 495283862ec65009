#include "startscreen/version_stamp.h"

#include <cstdio>

#include "platform/files.h"

namespace {

constexpr unsigned long kStampBytes = 1023;

bool Exists(const wchar_t* path) noexcept { return platform::FindEntry(path).found; }

}  // namespace

bool ReadVersionStamp(const wchar_t* path, int& number) noexcept {
  char text[kStampBytes + 1] = {};
  long read = platform::ReadFileStart(path, text, kStampBytes);
  if (read < 0) return false;
  text[read] = '\0';
  return std::sscanf(text, "%d", &number) == 1;
}

bool IsProfileStale(const wchar_t* profileStamp, const wchar_t* sourceStamp) noexcept {
  if (!Exists(sourceStamp)) return false;
  if (!Exists(profileStamp)) return true;
  int profileNumber = 0;
  int sourceNumber = 0;
  if (!ReadVersionStamp(profileStamp, profileNumber) || !ReadVersionStamp(sourceStamp, sourceNumber)) return false;
  return profileNumber < sourceNumber;
}
