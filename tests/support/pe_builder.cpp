#include "pe_builder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace testing_support {
namespace {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kHeaderSize = 0x400;
constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kPeOffset = 0x80;
constexpr uint32_t kHeaderExportsAt = 0x200;  // where exports go when they live in the headers

thread_local PeLayout g_layout;

uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// A growing block of bytes that will be mapped at `base`.
struct Block {
  uint32_t base;
  std::vector<unsigned char> bytes;

  uint32_t Here() const { return base + static_cast<uint32_t>(bytes.size()); }
  void Align(size_t to) {
    while (bytes.size() % to) bytes.push_back(0);
  }
  uint32_t Reserve(size_t size) {
    uint32_t at = Here();
    bytes.resize(bytes.size() + size, 0);
    return at;
  }
  uint32_t Text(const std::string& text) {
    uint32_t at = Here();
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return at;
  }
  void Put16(uint32_t rva, uint16_t v) { memcpy(bytes.data() + (rva - base), &v, 2); }
  void Put32(uint32_t rva, uint32_t v) { memcpy(bytes.data() + (rva - base), &v, 4); }
  void Put64(uint32_t rva, uint64_t v) { memcpy(bytes.data() + (rva - base), &v, 8); }
};

// The export directory with its tables, names and forwarder texts, all inside
// the directory's extent; `code` maps each non-forwarded export to its code.
void AddExports(Block& block, const PeRecipe& recipe, const std::map<std::string, uint32_t>& code, uint32_t& rva,
                uint32_t& size) {
  std::vector<std::string> names = recipe.exports;
  for (const auto& [name, target] : recipe.forwards) names.push_back(name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  block.Align(4);
  rva = block.Reserve(40);
  const uint32_t count = static_cast<uint32_t>(names.size());
  uint32_t functions = block.Reserve(4 * count);
  uint32_t nameTable = block.Reserve(4 * count);
  uint32_t ordinals = block.Reserve(2 * count);
  uint32_t moduleName = block.Text("module.dll");
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameRva = block.Text(names[i]);
    g_layout.exportNameRva[names[i]] = nameRva;
    block.Put32(nameTable + 4 * i, nameRva);
    block.Put16(ordinals + 2 * i, static_cast<uint16_t>(i));
    auto forward = recipe.forwards.find(names[i]);
    block.Put32(functions + 4 * i, forward != recipe.forwards.end() ? block.Text(forward->second) : code.at(names[i]));
  }
  block.Put32(rva + 12, moduleName);
  block.Put32(rva + 16, 1);  // ordinal base
  block.Put32(rva + 20, count);
  block.Put32(rva + 24, count);
  block.Put32(rva + 28, functions);
  block.Put32(rva + 32, nameTable);
  block.Put32(rva + 36, ordinals);
  size = block.Here() - rva;
}

void AddImports(Block& block, const PeRecipe& recipe, uint32_t& rva, uint32_t& size) {
  block.Align(8);
  const size_t count = recipe.imports.size();
  rva = block.Reserve(20 * (count + 1));
  for (size_t i = 0; i < count; ++i) {
    uint32_t lookup = block.Reserve(16);
    uint32_t addresses = block.Reserve(16);
    block.Align(2);
    uint32_t hintName = block.Reserve(2);
    block.Text(recipe.imports[i].function);
    block.Align(8);
    block.Put64(lookup, hintName);
    block.Put64(addresses, hintName);
    uint32_t descriptor = rva + 20 * static_cast<uint32_t>(i);
    block.Put32(descriptor, lookup);
    block.Put32(descriptor + 16, addresses);
    block.Put32(descriptor + 12, 0);  // the name, below
  }
  // The library names after every table, as linkers lay them out.
  for (size_t i = 0; i < count; ++i)
    block.Put32(rva + 20 * static_cast<uint32_t>(i) + 12, block.Text(recipe.imports[i].library));
  size = 20 * static_cast<uint32_t>(count + 1);
}

void AddDelayImports(Block& block, const PeRecipe& recipe, uint32_t& rva, uint32_t& size) {
  block.Align(8);
  const size_t count = recipe.delayImports.size();
  rva = block.Reserve(32 * (count + 1));
  for (size_t i = 0; i < count; ++i) {
    uint32_t handle = block.Reserve(8);
    uint32_t addresses = block.Reserve(16);
    uint32_t names = block.Reserve(16);
    block.Align(2);
    uint32_t hintName = block.Reserve(2);
    block.Text("Fn");
    block.Align(8);
    block.Put64(names, hintName);
    uint32_t descriptor = rva + 32 * static_cast<uint32_t>(i);
    block.Put32(descriptor, 1);  // addresses are relative to the image
    block.Put32(descriptor + 4, block.Text(recipe.delayImports[i]));
    block.Align(8);
    block.Put32(descriptor + 8, handle);
    block.Put32(descriptor + 12, addresses);
    block.Put32(descriptor + 16, names);
  }
  size = 32 * static_cast<uint32_t>(count + 1);
}

// type 24 (RT_MANIFEST) / id 2 / language 0x409 -> a small manifest.
void AddManifest(Block& block, uint32_t& rva, uint32_t& size) {
  block.Align(4);
  rva = block.Reserve(16 + 8);
  uint32_t second = block.Reserve(16 + 8);
  uint32_t third = block.Reserve(16 + 8);
  uint32_t data = block.Reserve(16);
  const std::string manifest = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"/>";
  uint32_t content = block.Text(manifest);
  block.Put16(rva + 14, 1);
  block.Put32(rva + 16, 24);
  block.Put32(rva + 20, 0x80000000u | (second - rva));
  block.Put16(second + 14, 1);
  block.Put32(second + 16, 2);
  block.Put32(second + 20, 0x80000000u | (third - rva));
  block.Put16(third + 14, 1);
  block.Put32(third + 16, 0x409);
  block.Put32(third + 20, data - rva);
  block.Put32(data, content);
  block.Put32(data + 4, static_cast<uint32_t>(manifest.size()));
  size = block.Here() - rva;
}

void Put16(std::vector<unsigned char>& b, size_t at, uint16_t v) { memcpy(b.data() + at, &v, 2); }
void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }
void Put64(std::vector<unsigned char>& b, size_t at, uint64_t v) { memcpy(b.data() + at, &v, 8); }

}  // namespace

const PeLayout& LastPeLayout() { return g_layout; }

std::vector<unsigned char> BuildPe(const PeRecipe& recipe) {
  g_layout = PeLayout();
  const bool is64 = recipe.machine == 0x8664;
  Block section{kSectionRva, {}};
  // Code first: "mov eax, result; ret" for each export of the module itself.
  std::map<std::string, uint32_t> code;
  for (const std::string& name : recipe.exports) {
    code[name] = section.Here();
    const unsigned char stub[8] = {0xB8, 0, 0, 0, 0, 0xC3, 0xCC, 0xCC};
    section.bytes.insert(section.bytes.end(), stub, stub + 8);
    memcpy(section.bytes.data() + (code[name] - kSectionRva) + 1, &recipe.result, 4);
  }
  uint32_t directories[16][2] = {};
  Block headerExports{kHeaderExportsAt, {}};
  if (!recipe.exports.empty() || !recipe.forwards.empty()) {
    Block& target = recipe.exportsInHeaders ? headerExports : section;
    AddExports(target, recipe, code, directories[0][0], directories[0][1]);
  }
  if (is64 && !recipe.imports.empty()) AddImports(section, recipe, directories[1][0], directories[1][1]);
  if (is64 && !recipe.delayImports.empty()) AddDelayImports(section, recipe, directories[13][0], directories[13][1]);
  if (recipe.importManifest) AddManifest(section, directories[2][0], directories[2][1]);
  // A relocation block without entries: the image may be placed anywhere.
  section.Align(4);
  directories[5][0] = section.Reserve(8);
  section.Put32(directories[5][0], kSectionRva);
  section.Put32(directories[5][0] + 4, 8);
  directories[5][1] = 8;

  const uint32_t contentSize = static_cast<uint32_t>(section.bytes.size());
  const uint32_t rawSize = AlignUp(contentSize, kFileAlignment);
  std::vector<unsigned char> file(kHeaderSize + rawSize, 0);
  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3C, kPeOffset);
  Put32(file, kPeOffset, 0x4550);
  const size_t fileHeader = kPeOffset + 4;
  const uint16_t optionalSize = is64 ? 240 : 224;
  Put16(file, fileHeader, recipe.machine);
  Put16(file, fileHeader + 2, 1);
  Put16(file, fileHeader + 16, optionalSize);
  Put16(file, fileHeader + 18, is64 ? 0x2022 : 0x2102);  // an executable DLL (large addresses / 32-bit words)
  const size_t optional = fileHeader + 20;
  const uint32_t imageSize = kSectionRva + AlignUp(contentSize, kSectionAlignment);
  Put16(file, optional, is64 ? 0x20B : 0x10B);
  Put32(file, optional + 4, rawSize);
  Put32(file, optional + 20, kSectionRva);
  Put32(file, optional + 32, kSectionAlignment);
  Put32(file, optional + 36, kFileAlignment);
  Put16(file, optional + 40, 6);
  Put16(file, optional + 48, 6);
  Put32(file, optional + 56, imageSize);
  Put32(file, optional + 60, kHeaderSize);
  Put16(file, optional + 68, 2);
  size_t directoryTable;
  if (is64) {
    Put64(file, optional + 24, recipe.imageBase);
    Put16(file, optional + 70, 0x160);  // high-entropy addresses, movable, no execution of data
    Put64(file, optional + 72, 0x100000);
    Put64(file, optional + 80, 0x1000);
    Put64(file, optional + 88, 0x100000);
    Put64(file, optional + 96, 0x1000);
    Put32(file, optional + 108, 16);
    directoryTable = optional + 112;
  } else {
    Put32(file, optional + 28, 0x10000000u);
    Put16(file, optional + 70, 0x140);
    Put32(file, optional + 72, 0x100000);
    Put32(file, optional + 76, 0x1000);
    Put32(file, optional + 80, 0x100000);
    Put32(file, optional + 84, 0x1000);
    Put32(file, optional + 92, 16);
    directoryTable = optional + 96;
  }
  for (size_t i = 0; i < 16; ++i) {
    Put32(file, directoryTable + 8 * i, directories[i][0]);
    Put32(file, directoryTable + 8 * i + 4, directories[i][1]);
  }
  const size_t header = optional + optionalSize;
  memcpy(file.data() + header, ".text", 5);
  Put32(file, header + 8, contentSize);
  Put32(file, header + 12, kSectionRva);
  Put32(file, header + 16, recipe.rawSizeCut ? recipe.rawSizeCut : rawSize);
  Put32(file, header + 20, kHeaderSize);
  Put32(file, header + 36, 0xE0000060u);  // code and data, readable, writable, executable
  if (!headerExports.bytes.empty()) {
    memcpy(file.data() + kHeaderExportsAt, headerExports.bytes.data(), headerExports.bytes.size());
  }
  memcpy(file.data() + kHeaderSize, section.bytes.data(), contentSize);
  g_layout.sectionRva = kSectionRva;
  g_layout.sectionRaw = kHeaderSize;
  g_layout.sectionSize = contentSize;
  return file;
}

void WritePe(const std::wstring& path, const PeRecipe& recipe) {
  for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  }
  std::vector<unsigned char> bytes = BuildPe(recipe);
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (!out) return;
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
}

}  // namespace testing_support
