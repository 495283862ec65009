#pragma once
#include "platform/text.h"

namespace platform {

constexpr int kRoamingAppData = 26;  // CSIDL_APPDATA
constexpr int kCommonAppData = 35;   // CSIDL_COMMON_APPDATA

// SHGetFolderPathW (no owner window, no token, the current path) into a
// cleared buffer; false, with the buffer empty, when the call fails or the
// path does not fit.
bool ShellFolderPath(int csidl, text::Span out) noexcept;
// The same, handing back the call's result (S_OK, or why it failed).
bool ShellFolderPath(int csidl, text::Span out, long& result) noexcept;

}  // namespace platform
