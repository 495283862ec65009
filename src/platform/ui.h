#pragma once
// The few things the launcher shows or reads from its own resources.
#include <windows.h>

#include "platform/text.h"

namespace platform {

int ShowMessageBox(const wchar_t* message, const wchar_t* caption, unsigned style) noexcept;

// LoadStringW into the buffer; the number of characters loaded (0: absent).
int LoadResourceString(HINSTANCE instance, unsigned id, text::Span out) noexcept;

void DebugOutput(const wchar_t* line) noexcept;

// Writes the text to standard output, then closes every stream of the C
// library and exits normally with `exitCode`.
[[noreturn]] void EchoAndExit(const wchar_t* message, int exitCode) noexcept;
// Writes the text to standard output; the C library's result.
int EchoText(const wchar_t* message) noexcept;

// Colour depth of the screen. Tests replace the source: a screen of fewer
// bits than any real display is not something the test bench can make.
using DisplayBitsSource = int (*)();
int DisplayBitsPerPixel() noexcept;
void SetDisplayBitsSourceForTesting(DisplayBitsSource source) noexcept;

}  // namespace platform
