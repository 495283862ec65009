#pragma once
// How the launcher INI file is encoded on disk, for the trace and check
// mode: the system reads UTF-16 with a byte order mark and plain ASCII
// correctly; anything else loses its non-ASCII characters or worse.
#include <cstddef>

enum class IniEncoding {
  kMissing,
  kEmpty,
  kUtf16,            // little-endian with a byte order mark
  kAscii,
  kUtf16BigEndian,   // with a byte order mark
  kUtf16WithoutBom,  // zero bytes without a byte order mark
  kUtf8WithBom,      // the mark becomes part of the first line
  kUtf8,             // non-ASCII characters, read in the system's code page
  kEightBit,         // other 8-bit text with non-ASCII bytes
};

IniEncoding ClassifyIniBytes(const unsigned char* bytes, size_t count) noexcept;
// Classifies the start of the file (a missing file is kMissing).
IniEncoding DetectIniEncoding(const wchar_t* path) noexcept;
// A short description for the trace.
const wchar_t* DescribeIniEncoding(IniEncoding encoding) noexcept;
// False for an encoding the system reads wrongly.
bool IsReadCorrectly(IniEncoding encoding) noexcept;
