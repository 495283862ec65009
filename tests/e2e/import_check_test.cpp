// Check mode foresees the loads of a start: each installation is checked and
// then started for real. The check's exit code is 2 exactly when the start
// ends with a message box, 0 or 1 exactly when it reaches RunAppW.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "installation.h"
#include "pe_builder.h"

using testing_support::Installation;
using testing_support::Narrow;
using testing_support::PeImport;
using testing_support::PeRecipe;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::WritePe;

namespace {

constexpr DWORD kReached = 42;  // what the main DLLs of these installations return from RunAppW
constexpr char kMessage9[] =
    "a start would end with message 9 (\"Error: Some of application components are missing or corrupted. Reinstall "
    "application to fix this problem.\") because ";
constexpr char kMessage10[] =
    "a start would end with message 10 (\"Error: Main application component is corrupted. Reinstall application to "
    "fix this problem.\") because ";
constexpr wchar_t kCorruptedBox[] =
    L"Error: Main application component is corrupted.\nReinstall application to fix this problem.";

// A main DLL whose RunAppW returns kReached.
PeRecipe MainDll(std::vector<PeImport> imports, std::vector<std::string> delayImports = {}) {
  PeRecipe recipe;
  recipe.imports = std::move(imports);
  recipe.delayImports = std::move(delayImports);
  recipe.exports = {"RunAppW"};
  recipe.result = static_cast<int32_t>(kReached);
  return recipe;
}

PeRecipe Library(std::vector<PeImport> imports = {}) {
  PeRecipe recipe;
  recipe.imports = std::move(imports);
  recipe.exports = {"Fn"};
  return recipe;
}

PeRecipe ThirtyTwoBitLibrary() {
  PeRecipe recipe = Library();
  recipe.machine = 0x14C;
  return recipe;
}

PeRecipe ForwardingMainDll(const std::string& forwarder) {
  PeRecipe recipe;
  recipe.forwards["RunAppW"] = forwarder;
  return recipe;
}

struct ImportCase {
  const char* name;
  std::function<void(Installation&)> lay;
  DWORD checkExit;
  std::string verdict;             // after "verdict: "; a "*" at its end: it begins so
  std::vector<std::string> named;  // texts the check's report holds
  const wchar_t* box;              // the start's box, or null when it reaches RunAppW
};

std::string ReportLine(const std::string& output, const std::string& start) {
  size_t at = output.find(start);
  if (at == std::string::npos) return "<none>";
  size_t end = output.find_first_of("\r\n", at);
  return output.substr(at, end - at);
}

bool Matches(const std::string& line, const std::string& expected) {
  if (!expected.empty() && expected.back() == '*') return line.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
  return line == expected;
}

std::vector<ImportCase> Cases() {
  const std::string everything = "a start would reach RunAppW with everything found";
  return {
      {"a library beside the launcher",
       [](Installation& app) {
         WritePe(app / L"velmar.dll", MainDll({PeImport{"depx.dll"}}));
         WritePe(app / L"depx.dll", Library());
       },
       0,
       everything,
       {"velmar.dll needs depx.dll: "},
       nullptr},
      {"a library nowhere",
       [](Installation& app) { WritePe(app / L"velmar.dll", MainDll({PeImport{"depx.dll"}})); },
       2,
       std::string(kMessage9) + "main DLL velmar.dll needs depx.dll, not found in *",
       {},
       testing_support::kComponentsMissing},
      // Platform selection puts the platform folder on PATH before the main DLL loads.
      {"a library only in the platform folder",
       [](Installation& app) {
         WritePe(app / L"velmar.dll", MainDll({PeImport{"depx.dll"}}));
         WritePe(app / L"x64\\depx.dll", Library());
       },
       0,
       everything,
       {"\\x64\\depx.dll"},
       nullptr},
      // A module loaded by its full path answers every later import of its name.
      {"a library supplied only by a preloaded module",
       [](Installation& app) {
         WritePe(app / L"velmar.dll", MainDll({PeImport{"depx.dll"}}));
         WritePe(app / L"sub\\depx.dll", Library());
         app.WriteIni(L"[\\PreLoadedModules]\r\nsub\\depx.dll\r\n");
       },
       0,
       everything,
       {},
       nullptr},
      {"the same library in a folder nothing searches, not preloaded",
       [](Installation& app) {
         WritePe(app / L"velmar.dll", MainDll({PeImport{"depx.dll"}}));
         WritePe(app / L"sub\\depx.dll", Library());
       },
       2,
       std::string(kMessage9) + "main DLL velmar.dll needs depx.dll, not found in *",
       {},
       testing_support::kComponentsMissing},
      {"a 32-bit library",
       [](Installation& app) {
         WritePe(app / L"velmar.dll", MainDll({PeImport{"depx.dll"}}));
         WritePe(app / L"depx.dll", ThirtyTwoBitLibrary());
       },
       2,
       std::string(kMessage9) + "main DLL velmar.dll needs depx.dll: *",
       {"is a module for another machine or a 32-bit one (machine 0x014C), not an x64 one"},
       testing_support::kComponentsMissing},
      {"a library's library nowhere",
       [](Installation& app) {
         WritePe(app / L"velmar.dll", MainDll({PeImport{"depx.dll"}}));
         WritePe(app / L"depx.dll", Library({PeImport{"depy.dll"}}));
       },
       2,
       std::string(kMessage9) + "main DLL velmar.dll needs depx.dll, which needs depy.dll, not found in *",
       {},
       testing_support::kComponentsMissing},
      {"the launcher, an API set and a library of the system's",
       [](Installation& app) {
         WritePe(app / L"velmar.dll",
                 MainDll({PeImport{"velmar.exe", "GetMainDllNameW"}, PeImport{"kernel32.dll", "GetTickCount"},
                          PeImport{"api-ms-win-core-synch-l1-2-0.dll", "Sleep"}}));
       },
       0,
       everything,
       {},
       nullptr},
      // Beside the launcher: Wine looks a forwarded module up along the PATH
      // the process started with, not along PATH as the launcher set it (from
      // the platform folder the start ends with message 10 under Wine).
      {"RunAppW forwarded to a module that exports it",
       [](Installation& app) {
         WritePe(app / L"velmar.dll", ForwardingMainDll("appcore.RunAppW"));
         app.AddFile(L"standin_main.dll", L"appcore.dll");
         app.SetStandin(L"main", L"Result", std::to_wstring(kReached));
       },
       0,
       everything,
       {"exports RunAppW, forwarded to appcore.RunAppW"},
       nullptr},
      {"RunAppW forwarded to a module that is not there",
       [](Installation& app) { WritePe(app / L"velmar.dll", ForwardingMainDll("appcore.RunAppW")); },
       2,
       std::string(kMessage10) +
           "main DLL velmar.dll: RunAppW is forwarded to appcore.RunAppW: appcore.dll not found in *",
       {},
       kCorruptedBox},
      {"RunAppW forwarded to a module whose library is missing",
       [](Installation& app) {
         WritePe(app / L"velmar.dll", ForwardingMainDll("appcore.RunAppW"));
         WritePe(app / L"appcore.dll", MainDll({PeImport{"depz.dll"}}));
       },
       2,
       std::string(kMessage10) + "main DLL velmar.dll: RunAppW is forwarded to appcore.RunAppW, and appcore.dll needs "
                                 "depz.dll, not found in *",
       {},
       kCorruptedBox},
      {"a delay-loaded library nowhere",
       [](Installation& app) { WritePe(app / L"velmar.dll", MainDll({}, {"late.dll"})); },
       1,
       "a start would reach RunAppW with 1 warning",
       {"main DLL velmar.dll delay-loads late.dll, not found in "},
       nullptr},
      {"a preloaded module whose library is missing",
       [](Installation& app) {
         WritePe(app / L"velmar.dll", MainDll({}));
         WritePe(app / L"x64\\gfxneedy.dll", Library({PeImport{"depq.dll"}}));
         app.WriteIni(L"[\\PreLoadedModules]\r\ngfxneedy.dll\r\n");
       },
       1,
       "a start would reach RunAppW with 1 warning",
       {"preloaded module gfxneedy.dll needs depq.dll, not found in "},
       nullptr},
  };
}

TEST(ImportCheck, EachInstallationIsCheckedAndThenStartedAndBothAgree) {
  for (const ImportCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Installation app;
    app.ShipStartScreen();
    c.lay(app);

    RunOptions check;
    check.environment[L"STARTER_CHECK"] = L"1";
    RunResult checked = app.Run(L"", check);
    ASSERT_FALSE(checked.timedOut);
    EXPECT_FALSE(checked.boxShown) << Narrow(checked.boxText);
    EXPECT_EQ(checked.exitCode, c.checkExit) << checked.standardOutput;
    std::string verdict = ReportLine(checked.standardOutput, "verdict: ");
    EXPECT_TRUE(Matches(verdict, "verdict: " + c.verdict)) << verdict << "\n" << checked.standardOutput;
    for (const std::string& text : c.named) {
      EXPECT_NE(checked.standardOutput.find(text), std::string::npos) << text << "\n" << checked.standardOutput;
    }

    RunResult started = app.Run();
    ASSERT_FALSE(started.timedOut);
    EXPECT_EQ(started.boxShown, c.box != nullptr) << Narrow(started.boxText);
    if (c.box) {
      EXPECT_EQ(started.boxText, c.box);
      EXPECT_EQ(started.exitCode, 255u);
    } else {
      EXPECT_EQ(started.exitCode, kReached);
    }
    // The check's promise, whatever the case.
    EXPECT_EQ(checked.exitCode == 2, started.boxShown);
  }
}

}  // namespace
