/*
 * Runs RunSelfRegModules over an ini file and a folder of test modules, then compares two records:
 * the calls the modules logged, read through ModuleFolder::Calls, and the debug output gathered by
 * DebugOutputOf. Registering and unregistering share one list, so the two expected call sequences
 * can be read side by side. Modules and ini file lie in separate folders, and both paths are
 * passed in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_lines.h"
#include "module_folder.h"
#include "registration/self_reg_modules.h"

using testing_support::DebugOutputOf;
using testing_support::ModuleFolder;

namespace {

using Calls = std::vector<std::wstring>;

// a.dll registers through CSDllInstallW, b.dll through its server entry
// points; Missing.dll is nowhere. a.dll is listed twice, once with a value.
class SelfRegList : public ::testing::Test {
 protected:
  SelfRegList() {
    modules_.Add(L"install", L"a.dll");
    modules_.Add(L"servers", L"b.dll");
    testing_support::WriteUtf16File(ini_ / L"velmar.ini",
                                    L"[Starter]\r\nPath=x\r\n"
                                    L"[\\SelfRegModules]\r\nMissing.dll\r\na.dll=some value\r\nb.dll\r\na.dll\r\n"
                                    L"[\\PreLoadedModules]\r\nb.dll\r\n");
  }
  std::wstring IniPath() const { return ini_ / L"velmar.ini"; }

  ModuleFolder modules_;
  testing_support::TempFolder ini_{L"ini"};
};

std::wstring A(int flag, const wchar_t* scope) {
  return L"a.dll CSDllInstallW(<launcher>, 0, " + std::to_wstring(flag) + L", \"" + scope + L"\") -> 0";
}

TEST_F(SelfRegList, RegistersEveryEntryInFileOrderPastAMissingModule) {
  auto debug = DebugOutputOf([&] { RunSelfRegModules(IniPath().c_str(), modules_.path().c_str(), false); });
  // One a.dll entry makes five CSDllInstallW calls when registering. Both entries must give the
  // same five, with b.dll between them, so the text after "=" plays no part and a duplicate is not
  // dropped.
  Calls aRegisters = {A(1, L"user"), A(0, L""), A(0, L""), A(1, L""), A(1, L"user")};
  Calls expected = aRegisters;
  expected.push_back(L"b.dll CSDllRegisterServerW(<launcher>, 0) -> 0");
  expected.insert(expected.end(), aRegisters.begin(), aRegisters.end());
  EXPECT_EQ(modules_.Calls(), expected);
  // Missing.dll comes first in the list, so these three pieces also show that a failed load does
  // not end the run.
  EXPECT_EQ(debug,
            (std::vector<std::wstring>{L"Starter::RegisterModule(\"", L"Missing.dll",
                                       L"\") - unable to load module\r\n"}));
}

TEST_F(SelfRegList, UnregistersEveryEntryInUnregisterMode) {
  // The list still holds Missing.dll, yet this mode reports nothing about it.
  auto debug = DebugOutputOf([&] { RunSelfRegModules(IniPath().c_str(), modules_.path().c_str(), true); });
  Calls aUnregisters = {A(0, L"user"), A(0, L""), A(0, L"")};
  Calls expected = aUnregisters;
  expected.push_back(L"b.dll CSDllUnRegisterServerW(<launcher>, 0) -> 0");
  expected.insert(expected.end(), aUnregisters.begin(), aUnregisters.end());
  EXPECT_EQ(modules_.Calls(), expected);
  EXPECT_TRUE(debug.empty());
}

TEST(SelfRegModules, MissingSectionOrFileLoadsNothing) {
  ModuleFolder modules;
  modules.Add(L"full", L"a.dll");
  testing_support::TempFolder ini(L"ini");
  // a.dll exists and is listed, but under another section, so reading the wrong section would show
  // up as logged calls.
  testing_support::WriteUtf16File(ini / L"velmar.ini", L"[\\PreLoadedModules]\r\na.dll\r\n");
  auto debug = DebugOutputOf([&] {
    RunSelfRegModules((ini / L"velmar.ini").c_str(), modules.path().c_str(), false);
    RunSelfRegModules((ini / L"absent.ini").c_str(), modules.path().c_str(), true);
  });
  EXPECT_TRUE(modules.Calls().empty());
  EXPECT_TRUE(debug.empty());
}

}  // namespace
