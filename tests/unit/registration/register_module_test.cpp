#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "debug_lines.h"
#include "module_folder.h"
#include "registration/self_reg_modules.h"

using testing_support::DebugOutputOf;
using testing_support::ModuleFolder;

namespace {

using Settings = std::vector<std::pair<std::wstring, std::wstring>>;
using Calls = std::vector<std::wstring>;

std::wstring Install(int flag, const wchar_t* scope, int result) {
  return L"mod.dll CSDllInstallW(<launcher>, 0, " + std::to_wstring(flag) + L", \"" + scope + L"\") -> " +
         std::to_wstring(result);
}
std::wstring RegisterServer(int result) {
  return L"mod.dll CSDllRegisterServerW(<launcher>, 0) -> " + std::to_wstring(result);
}

// The five install calls in their order, with the results they gave.
Calls InstallCalls(int r1, int r2, int r3, int r4, int r5) {
  return {Install(1, L"user", r1), Install(0, L"", r2), Install(0, L"", r3), Install(1, L"", r4),
          Install(1, L"user", r5)};
}
Calls Then(Calls calls, const std::wstring& call) {
  calls.push_back(call);
  return calls;
}

std::vector<std::wstring> Message(const std::wstring& name, const wchar_t* ending) {
  return {L"Starter::RegisterModule(\"", name, ending};
}

constexpr wchar_t kUnableToLoad[] = L"\") - unable to load module\r\n";
constexpr wchar_t kNoEntryPoint[] = L"\") - unable to find register entry point\r\n";
constexpr wchar_t kRegisteringFailed[] = L"\") - registering failed\r\n";

struct RegisterCase {
  const char* name;
  const wchar_t* variant;
  Settings settings;  // of mod.dll
  int expected;
  Calls calls;
  const wchar_t* message;  // ending of the debug line; null: none
};

TEST(RegisterModule, DecidesByInstallCallsFourAndFiveThenTheRegisterEntryPoint) {
  const RegisterCase cases[] = {
      {"install call 4 succeeds", L"install_register", {{L"Install", L"-1"}, {L"Install4", L"0"}}, 1,
       InstallCalls(-1, -1, -1, 0, -1), nullptr},
      {"install call 5 succeeds", L"install_register", {{L"Install", L"-1"}, {L"Install5", L"7"}}, 1,
       InstallCalls(-1, -1, -1, -1, 7), nullptr},
      {"calls 1 to 3 succeeding do not count", L"install", {{L"Install4", L"-1"}, {L"Install5", L"-1"}}, 0,
       InstallCalls(0, 0, 0, -1, -1), kNoEntryPoint},
      {"install fails, register succeeds", L"install_register", {{L"Install", L"-2147467259"}}, 1,
       Then(InstallCalls(-2147467259, -2147467259, -2147467259, -2147467259, -2147467259), RegisterServer(0)),
       nullptr},
      {"install fails, register fails", L"install_register", {{L"Install", L"-1"}, {L"Register", L"-5"}}, 0,
       Then(InstallCalls(-1, -1, -1, -1, -1), RegisterServer(-5)), kRegisteringFailed},
      {"install fails, register missing", L"install", {{L"Install", L"-1"}}, 0, InstallCalls(-1, -1, -1, -1, -1),
       kNoEntryPoint},
      {"register entry point alone, positive status", L"servers", {{L"Register", L"1"}}, 1, {RegisterServer(1)},
       nullptr},
      {"neither entry point", L"none", {}, 0, {}, kNoEntryPoint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleFolder folder;
    folder.Add(c.variant, L"mod.dll");
    for (const auto& [key, value] : c.settings) folder.Set(L"mod.dll", key, value);
    int result = -1;
    auto debug = DebugOutputOf([&] { result = Starter::RegisterModule(L"mod.dll", L"", folder.path().c_str()); });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(folder.Calls(), c.calls);
    EXPECT_EQ(debug, c.message ? Message(L"mod.dll", c.message) : std::vector<std::wstring>{});
  }
}

struct LoadCase {
  const char* name;
  const wchar_t* entry;  // as written in the list
  bool searchPathGiven;
  const wchar_t* before = L"";  // entries around the module folder in the search path
  const wchar_t* after = L"";
};

// The module on disk but not to be had along the search path, or not a module.
// Empty and relative entries of the search path, and names that point into the
// current folder, never reach it.
TEST(RegisterModule, ReportsModulesItCannotLoadByTheirNameAsWritten) {
  const LoadCase cases[] = {
      {"in the current folder only", L"Here.DLL", true},
      {"folder part not on the search path", L"sub\\Missing.dll", true},
      {"not a module", L"broken.dll", true},
      {"empty search path", L"mod.dll", false},
      {"empty entry first, in the current folder", L"here.dll", true, L";"},
      {"trailing ;, in the current folder", L"here.dll", true, L"", L";"},
      {"relative entry, below the current folder", L"low.dll", true, L"bin;"},
      {"dot entry, in the current folder", L"here.dll", true, L".;"},
      {"name pointing into the current folder", L".\\here.dll", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleFolder elsewhere;
    elsewhere.Add(L"full", L"here.dll");
    elsewhere.Add(L"full", L"bin\\low.dll");
    ModuleFolder folder;
    folder.Add(L"full", L"mod.dll");
    testing_support::WriteTextFile(folder / L"broken.dll", "not a module");
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(elsewhere.path().c_str());
    int result = -1;
    std::wstring searchPath = c.searchPathGiven ? c.before + folder.path() + c.after : L"";
    auto debug = DebugOutputOf([&] { result = Starter::RegisterModule(c.entry, L"", searchPath.c_str()); });
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(debug, Message(c.entry, kUnableToLoad));
    EXPECT_TRUE(folder.Calls().empty());
    EXPECT_TRUE(elsewhere.Calls().empty());
    EXPECT_TRUE(elsewhere.Calls(L"bin").empty());
  }
}

TEST(RegisterModule, WithoutAnySearchPathReportsTheModuleAsNotLoaded) {
  int result = -1;
  auto debug = DebugOutputOf([&] { result = Starter::RegisterModule(L"mod.dll", L"", nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(debug, Message(L"mod.dll", kUnableToLoad));
}

TEST(RegisterModule, FindsRelativeNamesInAnyFolderOfTheSearchPath) {
  ModuleFolder empty;
  ModuleFolder folder;
  folder.Add(L"servers", L"sub\\mod.dll");
  std::wstring searchPath = empty.path() + L"\\nothing;" + empty.path() + L";" + folder.path();
  int result = -1;
  auto debug = DebugOutputOf([&] { result = Starter::RegisterModule(L"sub\\MOD.dll", L"", searchPath.c_str()); });
  EXPECT_EQ(result, 1);
  auto calls = folder.Calls(L"sub");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].ends_with(L" CSDllRegisterServerW(<launcher>, 0) -> 0")) << calls[0];
  EXPECT_TRUE(debug.empty());
}

TEST(RegisterModule, NoDefaultExtensionIsAdded) {
  ModuleFolder folder;
  folder.Add(L"full", L"mod.dll");
  int result = -1;
  auto debug = DebugOutputOf([&] { result = Starter::RegisterModule(L"mod", L"", folder.path().c_str()); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(debug, Message(L"mod", kUnableToLoad));
}

// The loader would make "plugin" into "plugin.dll": the file found is loaded
// exactly, as a preloaded module is.
TEST(RegisterModule, AModuleNamedWithoutAnExtensionIsLoadedExactlyAsFound) {
  ModuleFolder folder;
  folder.Add(L"install", L"plugin");
  folder.Add(L"servers", L"plugin.dll");
  int result = -1;
  auto debug = DebugOutputOf([&] { result = Starter::RegisterModule(L"plugin", L"", folder.path().c_str()); });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(debug.empty());
  Calls calls = folder.Calls();
  ASSERT_EQ(calls.size(), 5u);
  for (const auto& call : calls) EXPECT_TRUE(call.starts_with(L"plugin CSDllInstallW(")) << call;
}

}  // namespace
