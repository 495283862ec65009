#include "startscreen/profile_folder_name.h"

#include <cwchar>

#include "platform/text.h"

namespace {

bool IsReplaced(wchar_t ch) noexcept {
  for (const wchar_t* c = L"<>/\\\":;?*|,=`"; *c; ++c) {
    if (*c == ch) return true;
  }
  return false;
}

// Only dots and blanks (or nothing): the file system drops trailing dots and
// blanks, so such a name ends up naming the folder it lies in or one above.
bool IsOnlyDotsAndBlanks(const wchar_t* name) noexcept {
  for (; *name; ++name) {
    if (*name != L'.' && *name != L' ') return false;
  }
  return true;
}

// A device name stands for the device whatever folder precedes it and
// whatever follows its first dot: "nul", "COM1.txt", "con .x".
bool IsDeviceName(const wchar_t* name) noexcept {
  size_t base = 0;
  while (name[base] && name[base] != L'.') ++base;
  while (base > 0 && name[base - 1] == L' ') --base;
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
  for (const wchar_t* device : kDevices) {
    if (text::Length(device) == base && _wcsnicmp(name, device, base) == 0) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9, and with the superscript digits 1, 2
  // and 3, which Windows takes for the same devices.
  if (base != 4) return false;
  wchar_t digit = name[3];
  bool isDigit = (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
  return isDigit && (_wcsnicmp(name, L"COM", 3) == 0 || _wcsnicmp(name, L"LPT", 3) == 0);
}

}  // namespace

platform::HeapText ProfileFolderName(const wchar_t* profile) noexcept {
  size_t length = text::Length(profile);
  size_t chars = length + 2;  // room for one "$" more and the terminator
  platform::HeapText name = platform::AllocateText(chars);
  if (!name) return name;
  wchar_t* mapped = name.get();
  for (size_t i = 0; i < length; ++i) mapped[i] = IsReplaced(profile[i]) ? L'$' : profile[i];
  if (IsOnlyDotsAndBlanks(mapped)) {
    // Behind the dots and blanks, so that nothing is trimmed away.
    mapped[length] = L'$';
  } else if (IsDeviceName(mapped)) {
    wmemmove(mapped + 1, mapped, length);
    mapped[0] = L'$';
  }
  return name;
}
