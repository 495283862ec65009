// Exports read from module files without loading them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/module_exports.h"
#include "pe_builder.h"
#include "platform/read_only_file.h"
#include "temp_folder.h"

using testing_support::BinFolder;

namespace {

TEST(FindExportInFile, ReadsTheExportNamesOfAModuleFile) {
  testing_support::TempFolder folder(L"exports");
  testing_support::WriteTextFile(folder / L"text.dll", "MZ but nothing after it");
  struct Case {
    std::wstring file;
    const char* name;
    ExportAnswer expected;
  } cases[] = {
      {BinFolder() + L"\\standin_main.dll", "RunAppW", ExportAnswer::kExported},
      {BinFolder() + L"\\standin_main.dll", "SetStartScreenThreadId", ExportAnswer::kExported},
      {BinFolder() + L"\\standin_main.dll", "RunApp", ExportAnswer::kNotExported},    // a prefix is not a name
      {BinFolder() + L"\\standin_main.dll", "RunAppWX", ExportAnswer::kNotExported},  // nor a longer one
      {BinFolder() + L"\\standin_main_no_runapp.dll", "RunAppW", ExportAnswer::kNotExported},
      {BinFolder() + L"\\standin_oeminfo.dll", "new_IOemInfo", ExportAnswer::kExported},
      {BinFolder() + L"\\velmar.exe", "GetMainDllNameW", ExportAnswer::kExported},
      {folder / L"text.dll", "RunAppW", ExportAnswer::kUnreadable},
      {folder / L"missing.dll", "RunAppW", ExportAnswer::kUnreadable},
      {folder.path(), "RunAppW", ExportAnswer::kUnreadable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindExportInFile(c.file.c_str(), c.name), c.expected) << testing_support::Narrow(c.file) << " " << c.name;
  }
}

}  // namespace

namespace {

// A 64-bit module file with one section holding an export directory, made
// byte by byte so that a test chooses every count and offset.
struct ExportRecipe {
  std::vector<std::string> names;             // in the order of the name table
  std::map<std::string, std::string> forward;  // name -> forwarder text
  uint32_t namesCountOverride = 0;            // a damaged count, when not 0
  uint32_t badNameRvaAt = UINT32_MAX;         // this name's pointer leads nowhere
  uint16_t sectionsOverride = 0;
};

void Put16(std::vector<unsigned char>& b, size_t at, uint16_t v) { memcpy(b.data() + at, &v, 2); }
void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }

std::vector<unsigned char> BuildModule(const ExportRecipe& recipe) {
  constexpr uint32_t kRaw = 0x400, kRva = 0x1000;
  const uint32_t count = static_cast<uint32_t>(recipe.names.size());
  // The export data: directory, functions, names, ordinals, strings.
  std::vector<unsigned char> data(40 + 10u * count);
  const uint32_t functions = kRva + 40, names = functions + 4 * count, ordinals = names + 4 * count;
  std::vector<uint32_t> functionRvas(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameRva = kRva + static_cast<uint32_t>(data.size());
    data.insert(data.end(), recipe.names[i].begin(), recipe.names[i].end());
    data.push_back(0);
    Put32(data, names - kRva + 4 * i, i == recipe.badNameRvaAt ? 0x7FFF0000u : nameRva);
    Put16(data, ordinals - kRva + 2 * i, static_cast<uint16_t>(i));
    // Past the export data: an address inside it would be a forwarder's text.
    functionRvas[i] = 0x01000000 + i;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto forward = recipe.forward.find(recipe.names[i]);
    if (forward != recipe.forward.end()) {
      functionRvas[i] = kRva + static_cast<uint32_t>(data.size());
      data.insert(data.end(), forward->second.begin(), forward->second.end());
      data.push_back(0);
    }
    Put32(data, functions - kRva + 4 * i, functionRvas[i]);
  }
  Put32(data, 20, count);
  Put32(data, 24, recipe.namesCountOverride ? recipe.namesCountOverride : count);
  Put32(data, 28, functions);
  Put32(data, 32, names);
  Put32(data, 36, ordinals);
  std::vector<unsigned char> file(kRaw, 0);
  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3C, 0x80);
  Put32(file, 0x80, 0x4550);
  Put16(file, 0x84, 0x8664);
  Put16(file, 0x86, recipe.sectionsOverride ? recipe.sectionsOverride : 1);
  Put16(file, 0x94, 240);
  Put16(file, 0x98, 0x20B);
  Put32(file, 0x98 + 108, 16);
  Put32(file, 0x98 + 112, kRva);
  Put32(file, 0x98 + 116, static_cast<uint32_t>(data.size()));
  const size_t section = 0x98 + 240;
  memcpy(file.data() + section, ".edata", 6);
  Put32(file, section + 8, static_cast<uint32_t>(data.size()));
  Put32(file, section + 12, kRva);
  Put32(file, section + 16, static_cast<uint32_t>(data.size()));
  Put32(file, section + 20, kRaw);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

std::wstring WriteModule(const testing_support::TempFolder& folder, const std::wstring& name,
                         const ExportRecipe& recipe) {
  std::vector<unsigned char> bytes = BuildModule(recipe);
  std::wstring path = folder / name;
  testing_support::WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

// Application DLLs export tens of thousands of names: a lookup is a binary
// search of a few reads, not a read per name (which cost 25 s under Wine).
TEST(FindExportInFile, FindsANameAmongFiftyThousandInAFewReads) {
  testing_support::TempFolder folder(L"exports");
  ExportRecipe recipe;
  for (int i = 0; i < 50000; ++i) {
    char name[16];
    snprintf(name, sizeof name, "Fn%05d", i);
    recipe.names.push_back(name);
  }
  recipe.names.push_back("RunAppW");  // sorted after every "Fn..."
  const std::wstring path = WriteModule(folder, L"big.dll", recipe);
  struct Case {
    const char* name;
    ExportAnswer expected;
  } cases[] = {{"Fn00000", ExportAnswer::kExported},   {"Fn25000", ExportAnswer::kExported},
               {"RunAppW", ExportAnswer::kExported},   {"Fn50000", ExportAnswer::kNotExported},
               {"Aaa", ExportAnswer::kNotExported},    {"Zzz", ExportAnswer::kNotExported},
               {"Fn0000", ExportAnswer::kNotExported}, {"RunAppWX", ExportAnswer::kNotExported}};
  for (const auto& c : cases) {
    uint64_t before = platform::ReadOnlyFile::ReadsSoFar();
    EXPECT_EQ(FindExportInFile(path.c_str(), c.name), c.expected) << c.name;
    EXPECT_LE(platform::ReadOnlyFile::ReadsSoFar() - before, 64u) << c.name;
  }
}

// Damaged files end in a bounded number of reads with an answer.
TEST(FindExportInFile, DamagedCountsAndOffsetsEndWithAnAnswer) {
  testing_support::TempFolder folder(L"exports");
  ExportRecipe sound;
  sound.names = {"Alpha", "Beta", "RunAppW"};
  ExportRecipe hugeCount = sound;
  hugeCount.namesCountOverride = 0xFFFFFFFFu;
  ExportRecipe nameNowhere = sound;
  nameNowhere.badNameRvaAt = 1;
  ExportRecipe tooManySections = sound;
  tooManySections.sectionsOverride = 0xFFFF;
  struct Case {
    const char* name;
    const ExportRecipe& recipe;
    ExportAnswer expected;
  } cases[] = {
      {"sound", sound, ExportAnswer::kExported},
      {"a name count of 4 billion", hugeCount, ExportAnswer::kUnreadable},
      {"a name pointer that leads nowhere", nameNowhere, ExportAnswer::kUnreadable},
      {"65,535 sections", tooManySections, ExportAnswer::kUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = WriteModule(folder, L"damaged.dll", c.recipe);
    uint64_t before = platform::ReadOnlyFile::ReadsSoFar();
    EXPECT_EQ(FindExportInFile(path.c_str(), "RunAppW"), c.expected);
    EXPECT_LE(platform::ReadOnlyFile::ReadsSoFar() - before, 80u);
  }
}

// The export reader maps the file as the loader does: the headers at 0, a
// section's raw data and zeros after it, never the bytes of what follows.
TEST(FindExportInFile, ReadsAModuleAsTheLoaderMapsIt) {
  testing_support::TempFolder folder(L"exports");
  using testing_support::PeRecipe;
  struct Case {
    const char* name;
    std::function<void(PeRecipe&)> shape;
    ExportAnswer expected;
  } cases[] = {
      {"the export directory inside the headers", [](PeRecipe& s) { s.exportsInHeaders = true; },
       ExportAnswer::kExported},
      // The file holds the whole name after the raw data; the loader maps zeros there.
      {"a name cut by the end of the section's raw data",
       [](PeRecipe& s) {
         testing_support::BuildPe(s);
         const auto& layout = testing_support::LastPeLayout();
         s.rawSizeCut = layout.exportNameRva.at("RunAppW") - layout.sectionRva + 4;
       },
       ExportAnswer::kNotExported},
      {"a name ending exactly at the end of the raw data",
       [](PeRecipe& s) {
         testing_support::BuildPe(s);
         const auto& layout = testing_support::LastPeLayout();
         s.rawSizeCut = layout.exportNameRva.at("RunAppW") - layout.sectionRva + 7;
       },
       ExportAnswer::kExported},
      {"a forwarder to a module and a name", [](PeRecipe& s) { s.forwards["RunAppW"] = "target.Run"; },
       ExportAnswer::kExported},
      {"a forwarder to an ordinal", [](PeRecipe& s) { s.forwards["RunAppW"] = "target.#3"; }, ExportAnswer::kExported},
      {"a forwarder with a backslash", [](PeRecipe& s) { s.forwards["RunAppW"] = "..\\target.Run"; },
       ExportAnswer::kNotExported},
      {"a forwarder with a slash", [](PeRecipe& s) { s.forwards["RunAppW"] = "sub/target.Run"; },
       ExportAnswer::kNotExported},
      {"a forwarder with a drive", [](PeRecipe& s) { s.forwards["RunAppW"] = "C:target.Run"; },
       ExportAnswer::kNotExported},
      {"a forwarder without a dot", [](PeRecipe& s) { s.forwards["RunAppW"] = "target"; }, ExportAnswer::kNotExported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeRecipe recipe;
    recipe.exports = {"Alpha", "RunAppW"};
    c.shape(recipe);
    if (recipe.forwards.count("RunAppW")) recipe.exports = {"Alpha"};
    const std::wstring path = folder / L"shaped.dll";
    testing_support::WritePe(path, recipe);
    EXPECT_EQ(FindExportInFile(path.c_str(), "RunAppW"), c.expected);
    EXPECT_EQ(FindExportInFile(path.c_str(), "Alpha"), ExportAnswer::kExported);
  }
}

// A device or a pipe is no module file: it is not read at all (a read of a
// pipe waits for whatever its server sends, maybe for good).
TEST(FindExportInFile, ReadsNothingButAFileOnADisk) {
  const std::wstring pipeName = L"\\\\.\\pipe\\starter_exports_" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536,
                                 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // A server that sends a module's first bytes to whoever connects, then hangs up.
  std::thread server([pipe] {
    if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
      std::string bytes = testing_support::ReadTextFile(BinFolder() + L"\\standin_main.dll").substr(0, 4096);
      DWORD written = 0;
      WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      FlushFileBuffers(pipe);
    }
    CloseHandle(pipe);
  });
  for (const std::wstring& path : {std::wstring(L"NUL"), std::wstring(L"\\\\.\\NUL"), pipeName}) {
    SCOPED_TRACE(testing_support::Narrow(path));
    uint64_t before = platform::ReadOnlyFile::ReadsSoFar();
    EXPECT_EQ(FindExportInFile(path.c_str(), "RunAppW"), ExportAnswer::kUnreadable);
    EXPECT_EQ(platform::ReadOnlyFile::ReadsSoFar() - before, 0u);
  }
  server.join();
}

}  // namespace
