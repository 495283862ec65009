#pragma once
// The product identity object of the OEM information library and the texts
// formed from it.
#include "launch/launch_context.h"
#include "platform/text.h"

// An object whose first word points to its table of operations; every
// operation takes the object as its only argument.
struct IOemInfo {
  void* const* table;
};

namespace oem {
enum Slot : int {
  kRelease = 1,
  kGetProductName = 3,
  kShutdown = 6,
  kGetVersion = 7,
  kGetRegisteredUser = 10,
  kGetRegisteredCompany = 11,
  kGetCompanyName = 17,
};
const wchar_t* Text(IOemInfo* info, Slot slot);
unsigned long Version(IOemInfo* info);
void Call(IOemInfo* info, Slot slot);
}  // namespace oem

// Loads the OEM information library, obtains the object and forms productTitle.
void LoadProductIdentity(LaunchContext& context);
// "SOFTWARE\%s\%s\%d.%d" into productKey.
void FormProductKey(LaunchContext& context);
// "%d.%d" into a cleared buffer.
void FormVersionText(IOemInfo* info, text::Span out);
// Shutdown, Release, then the library's release.
void CloseProductIdentity(LaunchContext& context);
