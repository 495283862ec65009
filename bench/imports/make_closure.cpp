// Lays out the modules of the import-check benchmark in an installation:
//
//   bench_make_closure.exe <installation folder> <modules>
//
// velmar.dll, the main DLL (its RunAppW returns 0), imports 14 libraries
// beside the launcher; each of them imports its share of the rest, which lie
// in the platform folder x64 (on PATH once the platform is selected), one
// library shared by all, and kernel32.dll. <modules> counts the libraries of
// the closure, the main DLL not included. The modules are loadable: a start
// would load them all.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "pe_builder.h"

using testing_support::PeImport;
using testing_support::PeRecipe;

namespace {

constexpr int kTop = 14;

PeRecipe Library(uint64_t base) {
  PeRecipe recipe;
  recipe.exports = {"Fn"};
  recipe.imports = {PeImport{"KERNEL32.dll", "GetTickCount"}};
  recipe.imageBase = base;
  return recipe;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_make_closure <installation folder> <modules>\n");
    return 2;
  }
  const std::wstring folder = argv[1];
  const int modules = _wtoi(argv[2]);
  if (modules < kTop + 1) return 2;
  const int leaves = modules - kTop;
  uint64_t base = 0x200000000ull;
  PeRecipe main;
  main.exports = {"RunAppW"};
  for (int i = 0; i < kTop; ++i) main.imports.push_back(PeImport{std::string("imp_top") + std::to_string(i) + ".dll"});
  testing_support::WritePe(folder + L"\\velmar.dll", main);
  for (int i = 0; i < kTop; ++i) {
    PeRecipe top = Library(base += 0x100000);
    top.imports.push_back(PeImport{"imp_leaf0.dll"});
    for (int leaf = i; leaf < leaves; leaf += kTop)
      top.imports.push_back(PeImport{std::string("imp_leaf") + std::to_string(leaf) + ".dll"});
    testing_support::WritePe(folder + L"\\imp_top" + std::to_wstring(i) + L".dll", top);
  }
  for (int leaf = 0; leaf < leaves; ++leaf) {
    testing_support::WritePe(folder + L"\\x64\\imp_leaf" + std::to_wstring(leaf) + L".dll", Library(base += 0x100000));
  }
  return 0;
}
