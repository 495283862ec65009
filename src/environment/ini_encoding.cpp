#include "environment/ini_encoding.h"

#include "platform/heap_text.h"
#include "platform/read_only_file.h"

namespace {

// Enough of the file to tell; settings files are small.
constexpr size_t kBytesLooked = 64 * 1024;

// True when every byte from 0x80 up belongs to a well-formed UTF-8 sequence.
bool IsUtf8(const unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count;) {
    unsigned char lead = bytes[i];
    size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 9;
    if (extra == 9 || (extra == 1 && lead < 0xC2)) return false;
    // A sequence cut by the end of what was read still counts.
    for (size_t k = 1; k <= extra && i + k < count; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

IniEncoding ClassifyIniBytes(const unsigned char* bytes, size_t count) noexcept {
  if (count == 0) return IniEncoding::kEmpty;
  if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return IniEncoding::kUtf16;
  if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return IniEncoding::kUtf16BigEndian;
  if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return IniEncoding::kUtf8WithBom;
  bool high = false;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] == 0) return IniEncoding::kUtf16WithoutBom;
    if (bytes[i] >= 0x80) high = true;
  }
  if (!high) return IniEncoding::kAscii;
  return IsUtf8(bytes, count) ? IniEncoding::kUtf8 : IniEncoding::kEightBit;
}

IniEncoding DetectIniEncoding(const wchar_t* path) noexcept {
  platform::ReadOnlyFile file;
  if (!path || !path[0] || !file.Open(path)) return IniEncoding::kMissing;
  platform::HeapText memory = platform::AllocateText(kBytesLooked / sizeof(wchar_t));
  if (!memory) return IniEncoding::kMissing;
  size_t read = file.ReadStart(memory.get(), kBytesLooked);
  return ClassifyIniBytes(reinterpret_cast<const unsigned char*>(memory.get()), read);
}

const wchar_t* DescribeIniEncoding(IniEncoding encoding) noexcept {
  switch (encoding) {
    case IniEncoding::kMissing: return L"missing: every setting reads as not set";
    case IniEncoding::kEmpty: return L"empty: every setting reads as not set";
    case IniEncoding::kUtf16: return L"UTF-16 with a byte order mark";
    case IniEncoding::kAscii: return L"ASCII";
    case IniEncoding::kUtf16BigEndian: return L"UTF-16 big-endian: the system cannot read it";
    case IniEncoding::kUtf16WithoutBom:
      return L"UTF-16 without a byte order mark: the system reads it as 8-bit text and finds nothing";
    case IniEncoding::kUtf8WithBom:
      return L"UTF-8 with a byte order mark: the system reads the mark as part of the first line and its "
             L"non-ASCII characters wrongly; save it as UTF-16 with a byte order mark";
    case IniEncoding::kUtf8:
      return L"UTF-8 with non-ASCII characters: the system reads them in its 8-bit code page, wrongly; save it "
             L"as UTF-16 with a byte order mark";
    case IniEncoding::kEightBit:
      return L"8-bit text with non-ASCII bytes: read in the system's code page, which may not be the one it was "
             L"written in; save it as UTF-16 with a byte order mark";
  }
  return L"unknown";
}

bool IsReadCorrectly(IniEncoding encoding) noexcept {
  return encoding == IniEncoding::kMissing || encoding == IniEncoding::kEmpty || encoding == IniEncoding::kUtf16 ||
         encoding == IniEncoding::kAscii;
}
