// Exports read from module files without loading them.
#include <gtest/gtest.h>

#include <string>

#include "common/module_exports.h"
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
