// The libraries a module file imports, read from its tables without loading it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/module_imports.h"
#include "common/pe_image.h"
#include "pe_builder.h"
#include "platform/read_only_file.h"
#include "temp_folder.h"

using testing_support::BinFolder;
using testing_support::Narrow;
using testing_support::PeImport;
using testing_support::PeRecipe;

namespace {

struct Listed {
  ImportsRead read = ImportsRead::kUnreadable;
  std::vector<std::pair<std::string, bool>> names;  // in capitals, and whether delay-loaded
  uint64_t reads = 0;
};

Listed List(const std::wstring& path) {
  Listed listed;
  uint64_t before = platform::ReadOnlyFile::ReadsSoFar();
  PeImage image;
  if (OpenPeImage(path.c_str(), image) != PeKind::kModule64) return listed;
  listed.read = ReadImportedLibraries(image, [&listed](const wchar_t* name, bool delayed) {
    std::string upper = Narrow(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    listed.names.emplace_back(upper, delayed);
  });
  listed.reads = platform::ReadOnlyFile::ReadsSoFar() - before;
  return listed;
}

bool Has(const Listed& listed, const std::string& name, bool delayed) {
  return std::find(listed.names.begin(), listed.names.end(), std::make_pair(name, delayed)) != listed.names.end();
}

// What the toolchain makes: the launcher and a stand-in read as the loader reads them.
TEST(ReadImportedLibraries, ReadsTheTablesTheToolchainWrites) {
  Listed main = List(BinFolder() + L"\\standin_main.dll");
  EXPECT_EQ(main.read, ImportsRead::kRead);
  EXPECT_TRUE(Has(main, "KERNEL32.DLL", false));
  EXPECT_TRUE(Has(main, "MSVCRT.DLL", false));
  Listed launcher = List(BinFolder() + L"\\velmar.exe");
  EXPECT_EQ(launcher.read, ImportsRead::kRead);
  EXPECT_TRUE(Has(launcher, "KERNEL32.DLL", false));
  EXPECT_TRUE(Has(launcher, "USER32.DLL", false));
  EXPECT_TRUE(Has(launcher, "SHELL32.DLL", false));
  // The headers, the table and its names: a few reads, whatever the count.
  EXPECT_LE(launcher.reads, 4u);
}

TEST(ReadImportedLibraries, HandsOnEachTableInItsOrderWithinBounds) {
  testing_support::TempFolder folder(L"imports");
  PeRecipe both;
  both.imports = {PeImport{"b.dll"}, PeImport{"A.dll"}, PeImport{"kernel32.dll", "GetTickCount"}};
  both.delayImports = {"late.dll", "later.dll"};
  PeRecipe none;
  none.exports = {"Fn"};
  PeRecipe many;
  for (int i = 0; i < 1500; ++i) many.imports.push_back(PeImport{std::string("lib") + std::to_string(i) + ".dll"});
  struct Case {
    const char* name;
    const PeRecipe& recipe;
    ImportsRead read;
    std::vector<std::pair<std::string, bool>> names;  // empty: not compared
    size_t count;
    uint64_t mostReads;
  } cases[] = {
      {"imports and delay-loads",
       both,
       ImportsRead::kRead,
       {{"B.DLL", false}, {"A.DLL", false}, {"KERNEL32.DLL", false}, {"LATE.DLL", true}, {"LATER.DLL", true}},
       5,
       6},
      {"no tables", none, ImportsRead::kRead, {}, 0, 2},
      {"1,500 libraries", many, ImportsRead::kTooMany, {}, kMostImportedLibraries, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = folder / L"module.dll";
    testing_support::WritePe(path, c.recipe);
    Listed listed = List(path);
    EXPECT_EQ(listed.read, c.read);
    EXPECT_EQ(listed.names.size(), c.count);
    if (!c.names.empty()) {
      EXPECT_EQ(listed.names, c.names);
    }
    EXPECT_LE(listed.reads, c.mostReads);
  }
}

// Damaged tables end in a bounded number of reads with an answer.
TEST(ReadImportedLibraries, DamagedTablesEndWithAnAnswer) {
  testing_support::TempFolder folder(L"imports");
  PeRecipe recipe;
  recipe.imports = {PeImport{"a.dll"}, PeImport{"b.dll"}};
  recipe.delayImports = {"late.dll"};
  std::vector<unsigned char> sound = testing_support::BuildPe(recipe);
  // The data directories of a 64-bit module: at 0x80 + 24 + 112.
  const size_t directories = 0x80 + 24 + 112;
  auto directory = [&](std::vector<unsigned char>& bytes, size_t index, uint32_t rva, uint32_t size) {
    memcpy(bytes.data() + directories + 8 * index, &rva, 4);
    memcpy(bytes.data() + directories + 8 * index + 4, &size, 4);
  };
  uint32_t importRva = 0;
  memcpy(&importRva, sound.data() + directories + 8, 4);
  struct Case {
    const char* name;
    std::function<void(std::vector<unsigned char>&)> damage;
    ImportsRead read;
  } cases[] = {
      {"sound", [](std::vector<unsigned char>&) {}, ImportsRead::kRead},
      {"the import table outside the image", [&](std::vector<unsigned char>& b) { directory(b, 1, 0x7FFF0000u, 40); },
       ImportsRead::kUnreadable},
      {"the delay-load table outside the image",
       [&](std::vector<unsigned char>& b) { directory(b, 13, 0x7FFF0000u, 64); }, ImportsRead::kUnreadable},
      {"a name leading nowhere",
       [&](std::vector<unsigned char>& b) {
         uint32_t nowhere = 0x7FFF0000u;
         memcpy(b.data() + 0x400 + (importRva - 0x1000) + 12, &nowhere, 4);
       },
       ImportsRead::kUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes = sound;
    c.damage(bytes);
    const std::wstring path = folder / L"damaged.dll";
    testing_support::WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
    Listed listed = List(path);
    EXPECT_EQ(listed.read, c.read);
    EXPECT_LE(listed.reads, 8u);
  }
}

TEST(PeImage, TellsAModuleForThisProcessFromOthers) {
  testing_support::TempFolder folder(L"kinds");
  PeRecipe x64;
  x64.exports = {"Fn"};
  PeRecipe x86 = x64;
  x86.machine = 0x14C;
  testing_support::WritePe(folder / L"x64.dll", x64);
  testing_support::WritePe(folder / L"x86.dll", x86);
  testing_support::WriteTextFile(folder / L"text.dll", "MZ and nothing after it");
  struct Case {
    std::wstring path;
    PeKind kind;
    uint16_t machine;
  } cases[] = {
      {folder / L"x64.dll", PeKind::kModule64, 0x8664},
      {folder / L"x86.dll", PeKind::kOtherMachine, 0x14C},
      {folder / L"text.dll", PeKind::kNotModule, 0},
      {folder / L"missing.dll", PeKind::kNotOpened, 0},
      {BinFolder() + L"\\velmar.exe", PeKind::kModule64, 0x8664},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    PeImage image;
    EXPECT_EQ(OpenPeImage(c.path.c_str(), image), c.kind);
    if (c.machine) {
      EXPECT_EQ(image.machine, c.machine);
    }
  }
}

TEST(HasImportManifest, FindsAManifestForTheModulesOwnImports) {
  testing_support::TempFolder folder(L"manifest");
  PeRecipe with;
  with.exports = {"Fn"};
  with.importManifest = true;
  PeRecipe without = with;
  without.importManifest = false;
  for (const auto& [recipe, expected] : {std::make_pair(with, true), std::make_pair(without, false)}) {
    testing_support::WritePe(folder / L"m.dll", recipe);
    PeImage image;
    ASSERT_EQ(OpenPeImage((folder / L"m.dll").c_str(), image), PeKind::kModule64);
    EXPECT_EQ(HasImportManifest(image), expected);
  }
  // The launcher carries the process's manifest (id 1), not one for a library's imports.
  PeImage launcher;
  ASSERT_EQ(OpenPeImage((BinFolder() + L"\\velmar.exe").c_str(), launcher), PeKind::kModule64);
  EXPECT_FALSE(HasImportManifest(launcher));
}

}  // namespace
