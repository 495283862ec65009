#pragma once
// Module files made byte by byte, so that a test chooses every import, export
// and offset: loadable DLLs (one section holding code, tables and data) and
// damaged ones. Used by the tests and by the benchmark kit's fixtures; it
// needs nothing but the standard library.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct PeImport {
  std::string library;
  std::string function = "Fn";  // imported by name
};

struct PeRecipe {
  uint16_t machine = 0x8664;  // 0x14C makes a 32-bit module (its own header layout; exports only)
  std::vector<PeImport> imports;
  std::vector<std::string> delayImports;        // library names of the delay-load table
  std::vector<std::string> exports;             // functions that return `result`
  std::map<std::string, std::string> forwards;  // export name -> forwarder text ("OTHER.Name")
  int32_t result = 0;
  bool importManifest = false;  // an RT_MANIFEST resource of id 2
  uint64_t imageBase = 0x180000000ull;
  // Damage and odd layouts the loader still maps:
  bool exportsInHeaders = false;  // the export directory inside the headers (before the first section)
  uint32_t rawSizeCut = 0;        // the section's raw size in its header, when not 0 (its bytes stay in the file)
};

std::vector<unsigned char> BuildPe(const PeRecipe& recipe);
// Writes the module to `path` (folders created as needed).
void WritePe(const std::wstring& path, const PeRecipe& recipe);

// Where things landed in the last BuildPe of this thread (tests that damage a file on purpose).
struct PeLayout {
  uint32_t sectionRva = 0, sectionRaw = 0, sectionSize = 0;
  std::map<std::string, uint32_t> exportNameRva;  // each export's name string
};
const PeLayout& LastPeLayout();

}  // namespace testing_support
