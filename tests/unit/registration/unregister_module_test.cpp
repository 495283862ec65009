/*
 * Checks what Starter::UnregisterModule returns and which entry points it calls, using a module
 * whose return values are set per case. The table test adds a module variant to a folder, applies
 * the settings, makes one call and compares the result, the call log and the debug output. The
 * second test covers modules that cannot be loaded, where the result is 0 and the log stays empty.
 */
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

std::wstring Uninstall(const wchar_t* scope, int result) {
  return L"mod.dll CSDllInstallW(<launcher>, 0, 0, \"" + std::wstring(scope) + L"\") -> " + std::to_wstring(result);
}
std::wstring UnregisterServer(int result) {
  return L"mod.dll CSDllUnRegisterServerW(<launcher>, 0) -> " + std::to_wstring(result);
}
// The three uninstall calls in their fixed order, with scopes "user", empty and empty. Only the
// results differ from case to case.
Calls UninstallCalls(int r1, int r2, int r3) {
  return {Uninstall(L"user", r1), Uninstall(L"", r2), Uninstall(L"", r3)};
}
// Takes the list by value, so the caller's list stays as it was and the extended copy is returned.
Calls Then(Calls calls, const std::wstring& call) {
  calls.push_back(call);
  return calls;
}

struct UnregisterCase {
  const char* name;
  const wchar_t* variant;
  Settings settings;
  int expected;
  Calls calls;
};

TEST(UnregisterModule, DecidesByUninstallCallsOneAndThreeThenTheUnregisterEntryPoint) {
  // "Install" sets the result of all three uninstall calls and "Install1" to "Install3" override
  // one of them: -1 with Install1=0 logs 0, -1, -1. A result of 0 or more in call 1 or 3 gives 1
  // without the unregister entry point. Success in call 2 alone does not count, so that case goes
  // on and returns 5.
  const UnregisterCase cases[] = {
      {"call 1 (user) succeeds", L"full", {{L"Install", L"-1"}, {L"Install1", L"0"}}, 1, UninstallCalls(0, -1, -1)},
      {"call 3 succeeds", L"full", {{L"Install", L"-1"}, {L"Install3", L"2"}}, 1, UninstallCalls(-1, -1, 2)},
      {"only call 2 succeeds", L"full", {{L"Install", L"-1"}, {L"Install2", L"0"}, {L"Unregister", L"5"}}, 5,
       Then(UninstallCalls(-1, 0, -1), UnregisterServer(5))},
      {"unregister status returned as it is", L"full", {{L"Install", L"-1"}, {L"Unregister", L"-7"}}, -7,
       Then(UninstallCalls(-1, -1, -1), UnregisterServer(-7))},
      {"uninstall fails, no unregister entry point", L"install", {{L"Install", L"-1"}}, 0,
       UninstallCalls(-1, -1, -1)},
      {"unregister entry point alone", L"servers", {{L"Unregister", L"3"}}, 3, {UnregisterServer(3)}},
      {"neither entry point", L"none", {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps settings and logged calls from carrying over.
    ModuleFolder folder;
    folder.Add(c.variant, L"mod.dll");
    for (const auto& [key, value] : c.settings) folder.Set(L"mod.dll", key, value);
    // No case expects -1, so a result that was never assigned cannot pass.
    int result = -1;
    auto debug = DebugOutputOf([&] { result = Starter::UnregisterModule(L"mod.dll", L"", folder.path().c_str()); });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(folder.Calls(), c.calls);
    EXPECT_TRUE(debug.empty()) << "unregistration writes no debug output";
  }
}

TEST(UnregisterModule, ModulesItCannotLoadAreSkippedSilently) {
  ModuleFolder folder;
  folder.Add(L"full", L"mod.dll");
  testing_support::WriteTextFile(folder / L"broken.dll", "not a module");
  std::vector<int> results;
  auto debug = DebugOutputOf([&] {
    results.push_back(Starter::UnregisterModule(L"missing.dll", L"", folder.path().c_str()));
    results.push_back(Starter::UnregisterModule(L"broken.dll", L"", folder.path().c_str()));
    // mod.dll does exist in the test folder, but an empty or null folder argument must not lead to
    // it.
    results.push_back(Starter::UnregisterModule(L"mod.dll", L"", L""));
    results.push_back(Starter::UnregisterModule(L"mod.dll", L"", nullptr));
  });
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(folder.Calls().empty());
  EXPECT_TRUE(debug.empty());
}

}  // namespace
