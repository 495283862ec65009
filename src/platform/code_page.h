#pragma once
// The system's 8-bit (ANSI) code page, in which the INI functions write a
// file that is not UTF-16.
namespace platform {

// True when every character of `text` is stored unchanged in the ANSI code
// page: none is replaced by "?" or by a look-alike ("best fit"). Always true
// when that code page is UTF-8.
bool SurvivesAnsiCodePage(const wchar_t* text) noexcept;

}  // namespace platform
