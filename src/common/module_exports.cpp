#include "common/module_exports.h"

#include <cstdint>
#include <cstring>

#include "platform/read_only_file.h"

namespace {

constexpr uint16_t kDosMagic = 0x5A4D;      // "MZ"
constexpr uint32_t kPeSignature = 0x4550;   // "PE\0\0"
constexpr uint16_t kPe32PlusMagic = 0x20B;  // a 64-bit module
constexpr uint16_t kAmd64 = 0x8664;
constexpr size_t kMostSections = 96;
constexpr size_t kLongestName = 512;

// The parts of the headers that lead to the export names.
struct Headers {
  uint16_t sections;
  uint64_t sectionTable;
  uint32_t exportRva;
  uint32_t exportSize;
};

template <typename T>
bool ReadValue(const platform::ReadOnlyFile& file, uint64_t offset, T& value) {
  return file.ReadAt(offset, &value, sizeof value);
}

bool ReadHeaders(const platform::ReadOnlyFile& file, Headers& out) {
  uint16_t dosMagic = 0;
  uint32_t peOffset = 0;
  if (!ReadValue(file, 0, dosMagic) || dosMagic != kDosMagic || !ReadValue(file, 0x3C, peOffset)) return false;
  uint32_t signature = 0;
  uint16_t machine = 0;
  uint16_t optionalSize = 0;
  uint16_t magic = 0;
  if (!ReadValue(file, peOffset, signature) || signature != kPeSignature) return false;
  if (!ReadValue(file, peOffset + 4, machine) || machine != kAmd64) return false;
  if (!ReadValue(file, peOffset + 6, out.sections) || out.sections > kMostSections) return false;
  if (!ReadValue(file, peOffset + 20, optionalSize)) return false;
  uint64_t optional = peOffset + 24;
  if (!ReadValue(file, optional, magic) || magic != kPe32PlusMagic) return false;
  uint32_t directories = 0;
  if (!ReadValue(file, optional + 108, directories)) return false;
  out.sectionTable = optional + optionalSize;
  out.exportRva = 0;
  out.exportSize = 0;
  if (directories == 0) return true;
  return ReadValue(file, optional + 112, out.exportRva) && ReadValue(file, optional + 116, out.exportSize);
}

// The file offset of an address of the loaded image; false when no section holds it.
bool FileOffset(const platform::ReadOnlyFile& file, const Headers& headers, uint32_t rva, uint64_t& offset) {
  for (uint16_t i = 0; i < headers.sections; ++i) {
    uint64_t entry = headers.sectionTable + 40u * i;
    uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0;
    if (!ReadValue(file, entry + 8, virtualSize) || !ReadValue(file, entry + 12, virtualAddress) ||
        !ReadValue(file, entry + 16, rawSize) || !ReadValue(file, entry + 20, rawOffset)) {
      return false;
    }
    uint32_t extent = virtualSize > rawSize ? virtualSize : rawSize;
    if (rva >= virtualAddress && rva - virtualAddress < extent) {
      offset = static_cast<uint64_t>(rawOffset) + (rva - virtualAddress);
      return true;
    }
  }
  return false;
}

bool NameAt(const platform::ReadOnlyFile& file, const Headers& headers, uint32_t rva, const char* wanted) {
  uint64_t offset = 0;
  if (!FileOffset(file, headers, rva, offset)) return false;
  size_t length = strlen(wanted);
  if (length + 1 > kLongestName) return false;
  char name[kLongestName];
  uint64_t size = file.Size();
  if (offset >= size) return false;
  size_t available = static_cast<size_t>(size - offset < length + 1 ? size - offset : length + 1);
  if (!file.ReadAt(offset, name, available)) return false;
  return available == length + 1 && memcmp(name, wanted, length) == 0 && name[length] == '\0';
}

}  // namespace

ExportAnswer FindExportInFile(const wchar_t* modulePath, const char* exportName) noexcept {
  platform::ReadOnlyFile file;
  Headers headers{};
  if (!file.Open(modulePath) || !ReadHeaders(file, headers)) return ExportAnswer::kUnreadable;
  if (headers.exportRva == 0 || headers.exportSize == 0) return ExportAnswer::kNotExported;
  uint64_t directory = 0;
  uint32_t names = 0, namesRva = 0;
  if (!FileOffset(file, headers, headers.exportRva, directory) || !ReadValue(file, directory + 24, names) ||
      !ReadValue(file, directory + 32, namesRva)) {
    return ExportAnswer::kUnreadable;
  }
  uint64_t nameTable = 0;
  if (names > 0 && !FileOffset(file, headers, namesRva, nameTable)) return ExportAnswer::kUnreadable;
  for (uint32_t i = 0; i < names; ++i) {
    uint32_t nameRva = 0;
    if (!ReadValue(file, nameTable + 4ull * i, nameRva)) return ExportAnswer::kUnreadable;
    if (NameAt(file, headers, nameRva, exportName)) return ExportAnswer::kExported;
  }
  return ExportAnswer::kNotExported;
}
