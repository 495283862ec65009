#pragma once
// Bounded operations on fixed-capacity wide buffers. Every function keeps the
// buffer terminated and reports a cut: a text that did not fit is never
// passed on silently as if it were whole.
#include <cstdarg>
#include <cstddef>

namespace text {

// A caller's buffer and its capacity in characters, terminator included.
struct Span {
  wchar_t* data;
  size_t capacity;

  template <size_t N>
  Span(wchar_t (&buffer)[N]) noexcept : data(buffer), capacity(N) {}
  Span(wchar_t* buffer, size_t chars) noexcept : data(buffer), capacity(chars) {}
};

size_t Length(const wchar_t* text) noexcept;

// Empties the buffer (every character zero).
void Clear(Span out) noexcept;

// Copies `source` (at most `count` characters of it when given). Returns false,
// with the text cut at capacity - 1, when it did not fit.
bool Copy(Span out, const wchar_t* source) noexcept;
bool CopyN(Span out, const wchar_t* source, size_t count) noexcept;

// Appends `source` to the text already in `out`; false when cut.
bool Append(Span out, const wchar_t* source) noexcept;

// Formats like the C library's wide printf, where "%s" takes a wide text and
// "%d" a 32-bit integer. Returns the characters written, or -1 when the result
// did not fit or the format failed; the buffer then holds the cut text.
int Format(Span out, const wchar_t* format, ...) noexcept;
int FormatV(Span out, const wchar_t* format, va_list args) noexcept;

// Position of the last `ch` in `text`, or nullptr.
const wchar_t* FindLast(const wchar_t* text, wchar_t ch) noexcept;
wchar_t* FindLast(wchar_t* text, wchar_t ch) noexcept;

bool Contains(const wchar_t* haystack, const wchar_t* needle) noexcept;
bool Equal(const wchar_t* a, const wchar_t* b) noexcept;
bool StartsWith(const wchar_t* text, const wchar_t* prefix) noexcept;

}  // namespace text
