// The loads of the application's modules as check mode foresees them: each
// import looked up where the loader looks, in its order, from the files alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/import_closure.h"
#include "pe_builder.h"
#include "platform/read_only_file.h"
#include "temp_folder.h"
#include "trace_capture.h"

using testing_support::Narrow;
using testing_support::PeImport;
using testing_support::PeRecipe;
using testing_support::TempFolder;
using testing_support::WritePe;

namespace {

// Lays small module files into temporary folders and checks that the import check answers as the
// system's loader would. A recipe says what a module imports and exports, WritePe turns it into a
// file, and an Installation holds the folders and the walk that the check carries from one load to
// the next. Begin must run before CheckMain or FollowExport, since it gives the walk its launcher,
// known DLLs and search folders. Tests then compare the answer and its reason text, and some also
// the problems counted in the trace or the reads spent.
PeRecipe Module(std::vector<std::string> imports, std::vector<std::string> delayImports = {}) {
  PeRecipe recipe;
  for (const std::string& library : imports) recipe.imports.push_back(PeImport{library});
  recipe.delayImports = std::move(delayImports);
  recipe.exports = {"Fn", "RunAppW"};
  return recipe;
}

// A module that differs from a usable one by its machine field, so a case that uses it fails for
// the machine and not for a missing import. The value comes back in the expected texts as "machine
// 0x014C".
PeRecipe ThirtyTwoBit() {
  PeRecipe recipe;
  recipe.machine = 0x14C;
  recipe.exports = {"Fn"};
  return recipe;
}

// A launcher's folder ("app", where the launcher and the main DLL lie), two
// folders of PATH and one folder nothing searches ("sub").
struct Installation {
  // Members are initialised in the order they are declared: root must come before the folders
  // built from it, and path after path1 and path2. Destruction runs the other way, so the walk is
  // gone before root removes the files.
  TempFolder root{L"imports"};
  std::wstring app = root / L"app";
  std::wstring path1 = root / L"path1";
  std::wstring path2 = root / L"path2";
  std::wstring sub = root / L"sub";
  // PATH as a user may have it: a relative entry, an empty one, then two full paths. A missing
  // library's text must not name the relative entry, and path1 is searched before path2.
  std::wstring path = L"relative;;" + path1 + L";" + path2;
  ImportWalk walk;

  // Only the folders are made here. Each test lays its own files in them, so an import is missing
  // unless the test wrote it.
  Installation() {
    testing_support::MakeFolders(app);
    testing_support::MakeFolders(path1);
    testing_support::MakeFolders(path2);
    testing_support::MakeFolders(sub);
  }
  // The walk as a start has it: the launcher loaded, "knownx.dll" a known DLL.
  void Begin() {
    // No test writes a velmar.exe into app, so the import of VELMAR.EXE in the table below is
    // answered by this registration and not by a file.
    EXPECT_TRUE(BeginImportWalk(walk, (app + L"\\velmar.exe").c_str()));
    // The mixed case is deliberate: the modules import "knownx.dll", so the list has to match
    // without regard to case.
    SetKnownDlls(walk, L"KnownX.dll;other.dll");
    SetImportSearch(walk, app.c_str(), path.c_str());
  }
  // The last argument is the label that opens the reason text, as in "main DLL main.dll needs
  // depx.dll". Calls on one Installation share its walk, so what an earlier check loaded counts
  // for this one.
  ClosureResult CheckMain() { return CheckModuleLoad(walk, (app + L"\\main.dll").c_str(), L"main DLL"); }
};

// One row of the table: the files to lay, then what the check must answer for main.dll.
struct LoaderCase {
  const char* name;
  // Runs on a fresh Installation before the trace and the walk begin, so it can write files but
  // must not rely on the walk being set up.
  std::function<void(Installation&)> lay;
  ClosureAnswer expected;
  std::string why;  // the text, "*" at its end: it begins so
  // The exact number of problems the trace counts. A kIncomplete row expects 0, because the
  // missing library is reported through the answer and the reason, not as a warning.
  unsigned warnings;
};

// One "*" in `pattern` stands for any text.
bool Glob(const std::string& text, const std::string& pattern) {
  // Only the first star is a wildcard. A second one would land in the tail and be compared as a
  // plain character.
  size_t star = pattern.find('*');
  if (star == std::string::npos) return text == pattern;
  std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
  // The length test keeps head and tail from sharing characters and the subtraction below from
  // wrapping. With the pattern "ab*bc", the text "abc" has 3 characters where 4 are needed, so it
  // fails although it begins with "ab" and ends with "bc".
  return text.size() >= head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A result without a reason counts as the empty text, so an expected "" demands that no reason was
// given.
bool WhyMatches(const ClosureResult& result, const std::string& expected) {
  return Glob(result.why ? Narrow(result.why.get()) : "", expected);
}

TEST(CheckModuleLoad, LooksEachImportUpWhereTheLoaderLooksInItsOrder) {
  const std::vector<LoaderCase> cases = {
      {"everything beside the launcher",
       [](Installation& i) {
         // main.dll needs a.dll and b.dll, and these two need each other, so following names alone
         // would never end. The check has to notice modules it has already met.
         WritePe(i.app + L"\\main.dll", Module({"a.dll", "b.dll"}));
         WritePe(i.app + L"\\a.dll", Module({"b.dll"}));
         WritePe(i.app + L"\\b.dll", Module({"a.dll"}));  // a loop is no problem
       },
       ClosureAnswer::kComplete, "", 0},
      {"a library nowhere", [](Installation& i) { WritePe(i.app + L"\\main.dll", Module({"depx.dll"})); },
       ClosureAnswer::kIncomplete, "main DLL main.dll needs depx.dll, not found in *", 0},
      {"a library's library nowhere",
       [](Installation& i) {
         // The reason must name the whole chain, main.dll to a.dll to depy.dll, so that a reader
         // sees which module asks for the missing one.
         WritePe(i.app + L"\\main.dll", Module({"a.dll"}));
         WritePe(i.path2 + L"\\a.dll", Module({"depy.dll"}));
       },
       ClosureAnswer::kIncomplete, "main DLL main.dll needs a.dll, which needs depy.dll, not found in *", 0},
      {"a library in the second folder of PATH",
       [](Installation& i) {
         WritePe(i.app + L"\\main.dll", Module({"depx.dll"}));
         WritePe(i.path2 + L"\\depx.dll", Module({}));
       },
       ClosureAnswer::kComplete, "", 0},
      // The module's own folder is not searched: the launcher's is.
      {"a library beside a module in a folder nothing searches",
       [](Installation& i) {
         // depz.dll does exist, but only in sub, which is neither the launcher's folder nor in
         // PATH. Being on the disk is not enough.
         WritePe(i.app + L"\\main.dll", Module({"a.dll"}));
         WritePe(i.path1 + L"\\a.dll", Module({"depz.dll"}));
         WritePe(i.sub + L"\\depz.dll", Module({}));
       },
       ClosureAnswer::kIncomplete, "main DLL main.dll needs a.dll, which needs depz.dll, not found in *", 0},
      {"a library in a relative folder of PATH",
       [](Installation& i) {
         WritePe(i.app + L"\\main.dll", Module({"depx.dll"}));
         WritePe(i.root / L"relative\\depx.dll", Module({}));
       },
       ClosureAnswer::kIncomplete, "main DLL main.dll needs depx.dll, not found in *", 0},
      {"a 32-bit library",
       [](Installation& i) {
         WritePe(i.app + L"\\main.dll", Module({"depx.dll"}));
         WritePe(i.app + L"\\depx.dll", ThirtyTwoBit());
       },
       ClosureAnswer::kIncomplete,
       "main DLL main.dll needs depx.dll: *depx.dll is a module for another machine or a 32-bit one (machine 0x014C), "
       "not an x64 one",
       0},
      // The loader takes the first file of the name; it does not look on for a better one.
      {"a 32-bit library before a 64-bit one",
       [](Installation& i) {
         WritePe(i.app + L"\\main.dll", Module({"depx.dll"}));
         WritePe(i.path1 + L"\\depx.dll", ThirtyTwoBit());
         WritePe(i.path2 + L"\\depx.dll", Module({}));
       },
       ClosureAnswer::kIncomplete, "main DLL main.dll needs depx.dll: *", 0},
      {"a file that is no module",
       [](Installation& i) {
         WritePe(i.app + L"\\main.dll", Module({"depx.dll"}));
         // The text starts with the MZ signature, so those two bytes alone must not make the file
         // pass for a module.
         testing_support::WriteTextFile(i.app + L"\\depx.dll", "MZ and nothing after it");
       },
       ClosureAnswer::kIncomplete, "main DLL main.dll needs depx.dll: *depx.dll is no module the system could load", 0},
      {"the main DLL itself 32-bit", [](Installation& i) { WritePe(i.app + L"\\main.dll", ThirtyTwoBit()); },
       ClosureAnswer::kIncomplete,
       "main DLL main.dll: *main.dll is a module for another machine or a 32-bit one (machine 0x014C), not an x64 one",
       0},
      {"API sets, a known DLL (a 32-bit file of its name beside the launcher), the launcher itself",
       [](Installation& i) {
         // No file is laid for the two API sets, so their names alone must settle them, in either
         // case of letters.
         WritePe(i.app + L"\\main.dll", Module({"api-ms-win-core-synch-l1-2-0.dll", "EXT-MS-WIN-none-l1-1-0.dll",
                                                "knownx.dll", "VELMAR.EXE"}));
         // Were this file looked at, its machine would make the answer kIncomplete. kComplete
         // shows that a known DLL is settled before the launcher's folder is searched.
         WritePe(i.app + L"\\knownx.dll", ThirtyTwoBit());
       },
       ClosureAnswer::kComplete, "", 0},
      {"a name without an extension",
       [](Installation& i) {
         // The import says "depx" and the file is depx.dll: a name without an extension gets
         // ".dll" before the search.
         WritePe(i.app + L"\\main.dll", Module({"depx"}));
         WritePe(i.app + L"\\depx.dll", Module({}));
       },
       ClosureAnswer::kComplete, "", 0},
      {"a delay-loaded library nowhere",
       [](Installation& i) { WritePe(i.app + L"\\main.dll", Module({}, {"late.dll"})); }, ClosureAnswer::kComplete, "",
       1},
      {"a delay-loaded library's library nowhere, and a 32-bit delay-loaded library",
       [](Installation& i) {
         // A delay-loaded library is needed only at its first call, so trouble with it warns and
         // does not spoil the answer. The two warnings are late.dll, whose depw.dll is nowhere,
         // and late32.dll, which is 32-bit and delay-loaded by a.dll, not by main.dll itself.
         WritePe(i.app + L"\\main.dll", Module({"a.dll"}, {"late.dll"}));
         WritePe(i.app + L"\\a.dll", Module({}, {"late32.dll"}));
         WritePe(i.app + L"\\late.dll", Module({"depw.dll"}));
         WritePe(i.app + L"\\late32.dll", ThirtyTwoBit());
       },
       ClosureAnswer::kComplete, "", 2},
      {"a library both imported and delay-loaded",
       [](Installation& i) {
         WritePe(i.app + L"\\main.dll", Module({"depx.dll"}, {"depx.dll"}));
         WritePe(i.app + L"\\depx.dll", Module({}));
       },
       ClosureAnswer::kComplete, "", 0},
      {"a name with a folder in it", [](Installation& i) { WritePe(i.app + L"\\main.dll", Module({"sub\\depx.dll"})); },
       ClosureAnswer::kComplete, "", 1},
      // A side-by-side assembly its manifest names may hold it: the check cannot tell.
      {"a library nowhere, imported by a module with a manifest of its own",
       [](Installation& i) {
         PeRecipe main = Module({"acme_sxs_runtime.dll"});
         // This flag is what turns a library found nowhere from kIncomplete, as for depx.dll near
         // the top of the table, into kComplete with one warning.
         main.importManifest = true;
         WritePe(i.app + L"\\main.dll", main);
       },
       ClosureAnswer::kComplete, "", 1},
  };
  for (const LoaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Installation for each row, because a walk remembers the modules it has loaded and
    // would let one row answer the imports of the next.
    Installation installation;
    c.lay(installation);
    // Check mode is switched on and the trace opened before the walk begins, so the warnings of
    // the whole check are counted and their lines kept.
    testing_support::TraceCapture capture(true);
    installation.Begin();
    ClosureResult result = installation.CheckMain();
    // Must come before problems() is read: the count is taken over when the trace is finished and
    // is 0 until then.
    std::vector<std::string> lines = capture.Finish();
    EXPECT_EQ(result.answer, c.expected) << testing_support::Joined(lines);
    EXPECT_TRUE(WhyMatches(result, c.why)) << (result.why ? Narrow(result.why.get()) : "<none>");
    EXPECT_EQ(capture.problems(), c.warnings) << testing_support::Joined(lines);
  }
}

// A file another program holds without sharing (a scanner, for a moment): the
// check cannot read it and says so; it does not foretell the start's end.
TEST(CheckModuleLoad, ALibraryHeldByAnotherProgramIsAWarning) {
  Installation installation;
  WritePe(installation.app + L"\\main.dll", Module({"depx.dll"}));
  WritePe(installation.app + L"\\depx.dll", Module({}));
  // The share mode 0 refuses every other open for reading while this handle lives. Sharing is
  // judged by handle, not by process, so the test itself can play the other program.
  HANDLE held = CreateFileW((installation.app + L"\\depx.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  testing_support::TraceCapture capture(true);
  installation.Begin();
  ClosureResult result = installation.CheckMain();
  std::vector<std::string> lines = capture.Finish();
  // Closed before the expectations and before the Installation goes, since a file held without
  // sharing could not be deleted with its folder.
  CloseHandle(held);
  EXPECT_EQ(result.answer, ClosureAnswer::kComplete);
  EXPECT_EQ(capture.problems(), 1u);
  EXPECT_TRUE(testing_support::HasLine(lines, "main DLL main.dll needs depx.dll: *")) << testing_support::Joined(lines);
  // Both fragments must stand in the same line. Error 32 is the system's sharing violation.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("cannot be read (error 32") != std::string::npos &&
           line.find("another program holds it at the moment: not checked") != std::string::npos;
  })) << testing_support::Joined(lines);
}

// The folders a missing library was looked for in, in the loader's order.
TEST(CheckModuleLoad, AMissingLibraryNamesTheFoldersSearched) {
  Installation installation;
  WritePe(installation.app + L"\\main.dll", Module({"depx.dll"}));
  installation.Begin();
  ClosureResult result = installation.CheckMain();
  // An assertion and not an expectation, because the text is dereferenced on the next line.
  ASSERT_TRUE(result.why);
  std::wstring why = result.why.get();
  size_t app = why.find(L"not found in " + installation.app + L"; ");
  size_t system = why.find(L"\\system32; ");
  // Searched as one piece, so path2 must follow path1 directly. Between the system folder and
  // path1 other folders may stand.
  size_t path1 = why.find(L"; " + installation.path1 + L"; " + installation.path2);
  EXPECT_NE(app, std::wstring::npos) << Narrow(why);
  // If the system folder is missing, its position is npos, which is less than nothing, so the next
  // comparison fails.
  EXPECT_LT(app, system) << Narrow(why);
  EXPECT_LT(system, path1) << Narrow(why);
  EXPECT_EQ(why.find(L"relative"), std::wstring::npos) << Narrow(why);
  // The text ends with the last folder of PATH, with no separator or further folder after it.
  EXPECT_EQ(why.substr(why.size() - installation.path2.size()), installation.path2);
}

// A module loaded by its full path answers later imports of its name,
// wherever it lies; one whose load fails leaves nothing behind.
TEST(CheckModuleLoad, WhatAnEarlierLoadBroughtInAnswersLaterImports) {
  Installation installation;
  // sub is not searched, so main.dll can get depx.dll only from the earlier load by full path. The
  // depv.dll that depx.dll needs lies in app, where the search does look.
  WritePe(installation.sub + L"\\depx.dll", Module({"depv.dll"}));
  WritePe(installation.app + L"\\depv.dll", Module({}));
  WritePe(installation.sub + L"\\broken.dll", Module({"nowhere.dll"}));
  WritePe(installation.app + L"\\main.dll", Module({"depx.dll", "depv.dll"}));
  installation.Begin();
  EXPECT_EQ(CheckModuleLoad(installation.walk, (installation.sub + L"\\depx.dll").c_str(), L"preloaded module").answer,
            ClosureAnswer::kComplete);
  ClosureResult broken =
      CheckModuleLoad(installation.walk, (installation.sub + L"\\broken.dll").c_str(), L"preloaded module");
  EXPECT_EQ(broken.answer, ClosureAnswer::kIncomplete);
  EXPECT_TRUE(WhyMatches(broken, "preloaded module broken.dll needs nowhere.dll, not found in *"));
  // Runs on the same walk after both earlier loads: depx.dll is answered from the first, and the
  // failed load of broken.dll must not disturb it.
  ClosureResult main = installation.CheckMain();
  EXPECT_EQ(main.answer, ClosureAnswer::kComplete) << (main.why ? Narrow(main.why.get()) : "");

  // The same main DLL importing the module whose load failed: not there.
  WritePe(installation.app + L"\\main2.dll", Module({"broken.dll"}));
  // Had broken.dll stayed in the walk, this import would be answered. The text says it was not
  // found, and not that it needs nowhere.dll, because sub is not searched.
  ClosureResult second = CheckModuleLoad(installation.walk, (installation.app + L"\\main2.dll").c_str(), L"main DLL");
  EXPECT_EQ(second.answer, ClosureAnswer::kIncomplete);
  EXPECT_TRUE(WhyMatches(second, "main DLL main2.dll needs broken.dll, not found in *"));
}

// A closure of 200 modules: a read or two for each, whatever its shape (the
// floor, every file read once, is one).
TEST(CheckModuleLoad, TwoHundredModulesCostAFewReadsEach) {
  Installation installation;
  std::vector<std::string> top;
  for (int i = 0; i < 14; ++i) top.push_back(std::string("mid") + std::to_string(i) + ".dll");
  WritePe(installation.app + L"\\main.dll", Module(top, {"late.dll"}));
  int leaves = 0;
  for (int i = 0; i < 14; ++i) {
    std::vector<std::string> below = {"KERNEL32.dll", "api-ms-win-core-synch-l1-2-0.dll"};
    // Each of the first 13 middle modules takes 14 leaves, which makes 182. The bound of 185
    // leaves 3 for the last one.
    for (int j = 0; j < 14 && leaves < 185; ++j, ++leaves)
      below.push_back(std::string("leaf") + std::to_string(leaves) + ".dll");
    // Every middle module imports leaf0.dll, and mid0.dll lists it twice, so a module reached by
    // many ways must not be read anew each time.
    below.push_back("leaf0.dll");  // shared
    WritePe(installation.path1 + L"\\mid" + std::to_wstring(i) + L".dll", Module(below));
  }
  for (int i = 0; i < leaves; ++i) WritePe(installation.path2 + L"\\leaf" + std::to_wstring(i) + L".dll", Module({}));
  WritePe(installation.app + L"\\late.dll", Module({}));
  installation.Begin();
  // The counter runs on through the whole program, so only the difference belongs to this check.
  uint64_t before = platform::ReadOnlyFile::ReadsSoFar();
  ClosureResult result = installation.CheckMain();
  uint64_t reads = platform::ReadOnlyFile::ReadsSoFar() - before;
  EXPECT_EQ(result.answer, ClosureAnswer::kComplete) << (result.why ? Narrow(result.why.get()) : "");
  // 14 + 185 of the application's own, kernel32 (known or in the system folder); the API set is no module.
  EXPECT_GE(result.modules, 199u);
  EXPECT_LE(result.modules, 201u);
  // At most two reads a module, 402 in all. The next line bounds the bytes in the same way, at 32
  // KB a module on average.
  EXPECT_LE(reads, 2u * 201) << reads;
  EXPECT_LE(installation.walk.bytesRead, uint64_t{201} * 32 * 1024);
}

// When a bound is reached the answer is kUnchecked, neither complete nor incomplete. The expected
// texts hold no star, so they are compared whole.
TEST(CheckModuleLoad, ABoundEndsTheCheckWithAWarningNotAVerdict) {
  struct Case {
    const char* name;
    std::function<void(Installation&)> lay;
    std::string why;
  } cases[] = {
      {"a chain 80 modules deep",
       [](Installation& i) {
         WritePe(i.app + L"\\main.dll", Module({"c0.dll"}));
         // Writes c0.dll to c79.dll, each importing the next. c80.dll is never written, but the
         // depth bound of 64 must stop the check before it can be reported missing.
         for (int n = 0; n < 80; ++n) {
           WritePe(i.path1 + L"\\c" + std::to_wstring(n) + L".dll",
                   Module({std::string("c") + std::to_string(n + 1) + ".dll"}));
         }
       },
       "main DLL main.dll: imports nested deeper than 64: the check stops there; the rest is not checked"},
      {"1,200 modules",
       [](Installation& i) {
         std::vector<std::string> top;
         // 40 modules with 30 libraries each make 1,240 besides main.dll, past the bound of 1024
         // while the nesting stays shallow.
         for (int n = 0; n < 40; ++n) top.push_back(std::string("m") + std::to_string(n) + ".dll");
         WritePe(i.app + L"\\main.dll", Module(top));
         for (int n = 0; n < 40; ++n) {
           std::vector<std::string> below;
           for (int k = 0; k < 30; ++k)
             below.push_back(std::string("l") + std::to_string(n) + std::string("_") + std::to_string(k) + ".dll");
           WritePe(i.path1 + L"\\m" + std::to_wstring(n) + L".dll", Module(below));
         }
         for (int n = 0; n < 40; ++n) {
           for (int k = 0; k < 30; ++k) {
             WritePe(i.path2 + L"\\l" + std::to_wstring(n) + L"_" + std::to_wstring(k) + L".dll", Module({}));
           }
         }
       },
       "main DLL main.dll: more than 1024 modules in the imports: the check stops there; the rest is not checked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation;
    c.lay(installation);
    installation.Begin();
    uint64_t before = platform::ReadOnlyFile::ReadsSoFar();
    ClosureResult result = installation.CheckMain();
    EXPECT_EQ(result.answer, ClosureAnswer::kUnchecked);
    EXPECT_TRUE(WhyMatches(result, c.why)) << (result.why ? Narrow(result.why.get()) : "<none>");
    // The limit follows the module bound and not the number of files laid, so stopping early must
    // also stop the reading.
    EXPECT_LE(platform::ReadOnlyFile::ReadsSoFar() - before, 4u * kMostClosureModules);
  }
}

// What GetProcAddress finds: a forwarded export counts only when the module
// it names is found, loads with everything it needs, and exports the name.
TEST(FollowExport, FollowsForwardersAsTheLoaderWould) {
  // A forwarder reads "module.name" or "module.#ordinal", the module without its extension. Text
  // with no dot, a folder or a drive is not followed: the answer is kNotExported with an empty
  // reason.
  struct Case {
    const char* name;
    std::string forwarder;
    ExportAnswer expected;
    std::string why;
  } cases[] = {
      {"to a module that exports it", "target.RealRun", ExportAnswer::kExported, ""},
      {"to a name the module lacks", "target.Missing", ExportAnswer::kNotExported,
       "main DLL main.dll: RunAppW is forwarded to target.Missing: *target.dll does not export Missing"},
      {"to a module that is not there", "absent.RealRun", ExportAnswer::kNotExported,
       "main DLL main.dll: RunAppW is forwarded to absent.RealRun: absent.dll not found in *"},
      {"to a module whose own library is missing", "needy.RealRun", ExportAnswer::kNotExported,
       "main DLL main.dll: RunAppW is forwarded to needy.RealRun, and needy.dll needs depz.dll, not found in *"},
      {"in a loop", "loop.RunAppW", ExportAnswer::kNotExported,
       "main DLL main.dll: RunAppW is forwarded more than 8 times*: a loop"},
      {"by ordinal", "target.#1", ExportAnswer::kExported, ""},
      {"by an ordinal it lacks", "target.#9", ExportAnswer::kNotExported,
       "main DLL main.dll: RunAppW is forwarded to target.#9: *target.dll does not export #9"},
      {"to an API set", "api-ms-win-core-synch-l1-2-0.Sleep", ExportAnswer::kExported, ""},
      {"to a known DLL", "knownx.Anything", ExportAnswer::kExported, ""},
      {"no forwarder text", "nodot", ExportAnswer::kNotExported, ""},
      {"to a path", "..\\target.RealRun", ExportAnswer::kNotExported, ""},
      {"to a drive", "C:target.RealRun", ExportAnswer::kNotExported, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation;
    // The one export makes ordinal 1 exist and ordinal 9 not, which the two ordinal rows rely on.
    PeRecipe target;
    target.exports = {"RealRun"};
    WritePe(installation.path1 + L"\\target.dll", target);
    PeRecipe needy = Module({"depz.dll"});
    // Replaces the exports Module gave, so the name asked for is there and only the missing
    // depz.dll can make the forwarder fail.
    needy.exports = {"RealRun"};
    WritePe(installation.path1 + L"\\needy.dll", needy);
    PeRecipe loop;
    // Forwards the name to itself, so only the bound on the number of hops ends the search.
    loop.forwards["RunAppW"] = "loop.RunAppW";
    WritePe(installation.path1 + L"\\loop.dll", loop);
    PeRecipe main;
    main.forwards["RunAppW"] = c.forwarder;
    WritePe(installation.app + L"\\main.dll", main);
    installation.Begin();
    // A forwarder is not an import: main.dll is complete even when it forwards to absent.dll. Only
    // FollowExport below finds that out, on the walk this check has filled.
    ASSERT_EQ(installation.CheckMain().answer, ClosureAnswer::kComplete);
    // For the API set and the known DLL no file is laid, so kExported there rests on the module's
    // name, and the export itself is not looked up in a file.
    ExportFollowed followed =
        FollowExport(installation.walk, (installation.app + L"\\main.dll").c_str(), "RunAppW", L"main DLL");
    EXPECT_EQ(followed.answer, c.expected);
    std::string why = followed.why ? Narrow(followed.why.get()) : "";
    EXPECT_TRUE(Glob(why, c.why)) << why;
  }
}

}  // namespace
