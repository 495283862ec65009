#include "common/module_exports.h"

#include <cstdint>
#include <cstring>

#include "common/limits.h"
#include "common/module_lookup.h"
#include "platform/read_only_file.h"
#include "platform/text.h"

namespace {

constexpr uint16_t kDosMagic = 0x5A4D;      // "MZ"
constexpr uint32_t kPeSignature = 0x4550;   // "PE\0\0"
constexpr uint16_t kPe32PlusMagic = 0x20B;  // a 64-bit module
constexpr uint16_t kAmd64 = 0x8664;
constexpr size_t kMostSections = 96;
constexpr size_t kLongestName = 512;
constexpr int kMostForwards = 8;  // a chain of forwarders longer than this is a loop

struct Section {
  uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
};

// The parts of the headers that lead to the export names, read in a few reads.
struct Image {
  const platform::ReadOnlyFile* file;
  uint16_t sectionCount = 0;
  Section sections[kMostSections] = {};
  uint32_t exportRva = 0;
  uint32_t exportSize = 0;
};

template <typename T>
bool ReadValue(const platform::ReadOnlyFile& file, uint64_t offset, T& value) {
  return file.ReadAt(offset, &value, sizeof value);
}

bool ReadSections(const platform::ReadOnlyFile& file, uint64_t table, Image& image) {
  unsigned char raw[40 * kMostSections];
  if (!file.ReadAt(table, raw, 40u * image.sectionCount)) return false;
  for (uint16_t i = 0; i < image.sectionCount; ++i) {
    Section& section = image.sections[i];
    memcpy(&section.virtualSize, raw + 40u * i + 8, 4);
    memcpy(&section.virtualAddress, raw + 40u * i + 12, 4);
    memcpy(&section.rawSize, raw + 40u * i + 16, 4);
    memcpy(&section.rawOffset, raw + 40u * i + 20, 4);
  }
  return true;
}

bool ReadImage(const platform::ReadOnlyFile& file, Image& image) {
  image.file = &file;
  uint16_t dosMagic = 0;
  uint32_t peOffset = 0;
  if (!ReadValue(file, 0, dosMagic) || dosMagic != kDosMagic || !ReadValue(file, 0x3C, peOffset)) return false;
  unsigned char header[24 + 120] = {};  // signature, file header and the optional header up to the export entry
  if (!file.ReadAt(peOffset, header, sizeof header)) return false;
  uint32_t signature, directories;
  uint16_t machine, optionalSize, magic;
  memcpy(&signature, header, 4);
  memcpy(&machine, header + 4, 2);
  memcpy(&image.sectionCount, header + 6, 2);
  memcpy(&optionalSize, header + 20, 2);
  memcpy(&magic, header + 24, 2);
  memcpy(&directories, header + 24 + 108, 4);
  if (signature != kPeSignature || machine != kAmd64 || magic != kPe32PlusMagic) return false;
  if (image.sectionCount > kMostSections) return false;
  if (directories > 0) {
    memcpy(&image.exportRva, header + 24 + 112, 4);
    memcpy(&image.exportSize, header + 24 + 116, 4);
  }
  return ReadSections(file, static_cast<uint64_t>(peOffset) + 24 + optionalSize, image);
}

// The file offset of an address of the loaded image; false when no section holds it.
bool FileOffset(const Image& image, uint32_t rva, uint64_t& offset) {
  for (uint16_t i = 0; i < image.sectionCount; ++i) {
    const Section& section = image.sections[i];
    uint32_t extent = section.virtualSize > section.rawSize ? section.virtualSize : section.rawSize;
    if (rva >= section.virtualAddress && rva - section.virtualAddress < extent) {
      offset = static_cast<uint64_t>(section.rawOffset) + (rva - section.virtualAddress);
      return true;
    }
  }
  return false;
}

template <typename T>
bool ReadAtRva(const Image& image, uint32_t rva, T& value) {
  uint64_t offset = 0;
  return FileOffset(image, rva, offset) && ReadValue(*image.file, offset, value);
}

// The name at `rva` compared with `wanted` as the loader compares them (bytes,
// unsigned); false in `readable` when it cannot be read.
int CompareNameAt(const Image& image, uint32_t rva, const char* wanted, size_t length, bool& readable) {
  readable = false;
  uint64_t offset = 0;
  uint64_t size = image.file->Size();
  if (!FileOffset(image, rva, offset) || offset >= size) return 0;
  // Enough for the wanted name and one byte more: a longer name differs there.
  char name[kLongestName + 1] = {};
  size_t bytes = static_cast<size_t>(size - offset < length + 1 ? size - offset : length + 1);
  if (!image.file->ReadAt(offset, name, bytes)) return 0;
  readable = true;
  for (size_t i = 0; i <= length; ++i) {
    unsigned char a = i < bytes ? static_cast<unsigned char>(name[i]) : 0;
    unsigned char b = static_cast<unsigned char>(wanted[i]);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
  return 0;
}

struct Directory {
  uint32_t functions = 0, names = 0, functionsRva = 0, namesRva = 0, ordinalsRva = 0;
};

// What a name's export points at: a function, or the text of a forwarder.
struct Found {
  ExportAnswer answer = ExportAnswer::kNotExported;
  char forwarder[kLongestName] = {};
};

// The function's address of the name's index; a forwarder when it lies in
// the export directory itself.
void ResolveIndex(const Image& image, const Directory& directory, uint32_t index, Found& found) {
  uint16_t ordinal = 0;
  uint32_t function = 0;
  if (!ReadAtRva(image, directory.ordinalsRva + 2u * index, ordinal) || ordinal >= directory.functions ||
      !ReadAtRva(image, directory.functionsRva + 4u * ordinal, function)) {
    found.answer = ExportAnswer::kUnreadable;
    return;
  }
  if (function == 0) return;  // no function behind the name
  found.answer = ExportAnswer::kExported;
  if (function < image.exportRva || function - image.exportRva >= image.exportSize) return;
  uint64_t offset = 0;
  uint64_t size = image.file->Size();
  if (!FileOffset(image, function, offset) || offset >= size) return;
  size_t bytes = static_cast<size_t>(size - offset < kLongestName - 1 ? size - offset : kLongestName - 1);
  if (!image.file->ReadAt(offset, found.forwarder, bytes)) found.forwarder[0] = '\0';
}

Found FindExport(const wchar_t* modulePath, const char* exportName) {
  Found found;
  platform::ReadOnlyFile file;
  Image image;
  size_t length = strlen(exportName);
  if (!file.Open(modulePath) || !ReadImage(file, image) || length >= kLongestName) {
    found.answer = ExportAnswer::kUnreadable;
    return found;
  }
  if (image.exportRva == 0 || image.exportSize == 0) return found;
  unsigned char raw[40];
  uint64_t at = 0;
  if (!FileOffset(image, image.exportRva, at) || !file.ReadAt(at, raw, sizeof raw)) {
    found.answer = ExportAnswer::kUnreadable;
    return found;
  }
  Directory directory;
  memcpy(&directory.functions, raw + 20, 4);
  memcpy(&directory.names, raw + 24, 4);
  memcpy(&directory.functionsRva, raw + 28, 4);
  memcpy(&directory.namesRva, raw + 32, 4);
  memcpy(&directory.ordinalsRva, raw + 36, 4);
  // A binary search, as the loader's: at most 32 probes whatever the count.
  uint32_t low = 0, high = directory.names;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    uint32_t nameRva = 0;
    bool readable = false;
    int order = ReadAtRva(image, directory.namesRva + 4u * middle, nameRva)
                    ? CompareNameAt(image, nameRva, exportName, length, readable)
                    : 0;
    if (!readable) {
      found.answer = ExportAnswer::kUnreadable;
      return found;
    }
    if (order == 0) {
      ResolveIndex(image, directory, middle, found);
      return found;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return found;
}

// "OTHER.Name" as a module file name and an export name; false when it is no forwarder text.
bool SplitForwarder(const char* forwarder, wchar_t (&module)[kPathChars], char (&name)[kLongestName]) {
  const char* dot = strrchr(forwarder, '.');
  if (!dot || dot == forwarder || !dot[1]) return false;
  size_t moduleLength = static_cast<size_t>(dot - forwarder);
  if (moduleLength + 5 > kPathChars || strlen(dot + 1) >= kLongestName) return false;
  for (size_t i = 0; i < moduleLength; ++i) module[i] = static_cast<unsigned char>(forwarder[i]);
  module[moduleLength] = L'\0';
  text::Append(module, L".dll");
  strcpy(name, dot + 1);
  return true;
}

}  // namespace

ExportAnswer FindExportInFile(const wchar_t* modulePath, const char* exportName) noexcept {
  return FindExport(modulePath, exportName).answer;
}

ExportAnswer FindExportAsLoaded(const wchar_t* modulePath, const char* exportName, const wchar_t* searchPath) noexcept {
  wchar_t path[kLongPathChars];
  char name[kLongestName];
  if (!text::Copy(path, modulePath) || strlen(exportName) >= kLongestName) return ExportAnswer::kUnreadable;
  strcpy(name, exportName);
  for (int hop = 0; hop <= kMostForwards; ++hop) {
    Found found = FindExport(path, name);
    if (found.answer != ExportAnswer::kExported || !found.forwarder[0]) return found.answer;
    wchar_t module[kPathChars];
    // An API set ("api-ms-win-...") is resolved by the system's schema, not by a file.
    if (!SplitForwarder(found.forwarder, module, name)) return ExportAnswer::kNotExported;
    if (text::StartsWith(module, L"api-") || text::StartsWith(module, L"ext-")) return ExportAnswer::kExported;
    if (name[0] == '#') return ResolveModuleSafely(module, searchPath, path) ? ExportAnswer::kExported
                                                                              : ExportAnswer::kNotExported;
    if (ResolveModuleSafely(module, searchPath, path) == 0) return ExportAnswer::kNotExported;
  }
  return ExportAnswer::kNotExported;
}
