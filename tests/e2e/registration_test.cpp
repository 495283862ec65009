// -register and -unregister run for real: the listed modules found beside the
// launcher (the first folder of its search path), what each entry point
// receives, the debug lines and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installation.h"

using testing_support::Installation;
using testing_support::RunResult;

namespace {

using Lines = std::vector<std::wstring>;

// a.dll registers through CSDllInstallW; b.dll has server entry points only
// and fails them; c.dll has no entry point; Missing.dll is nowhere.
class Registration : public ::testing::Test {
 protected:
  Registration() {
    app_.AddFile(L"standin_selfreg_install.dll", L"a.dll");
    app_.AddFile(L"standin_selfreg_servers.dll", L"b.dll");
    app_.AddFile(L"standin_selfreg_none.dll", L"c.dll");
    app_.SetStandin(L"b.dll", L"Register", L"-2147467259");
    app_.SetStandin(L"b.dll", L"Unregister", L"-1");
    app_.WriteIni(L"[\\SelfRegModules]\r\nMissing.dll\r\na.dll=value\r\nb.dll\r\nc.dll\r\n");
  }

  // The modules' calls with the launcher's path shown as <launcher>.
  Lines Calls() const {
    Lines calls = app_.Log().All("selfreg.call");
    std::wstring launcher = L"\"" + app_.exe() + L"\"";
    for (auto& call : calls) {
      for (size_t at = 0; (at = call.find(launcher, at)) != std::wstring::npos;) call.replace(at, launcher.size(), L"<launcher>");
    }
    return calls;
  }

  // The registration lines a debugger saw, each written in three pieces.
  static std::wstring DebugText(const RunResult& run) {
    std::wstring text;
    for (const auto& piece : run.debugLines) {
      if (piece.starts_with(L"Starter::RegisterModule(") || !text.empty()) text += piece;
    }
    return text;
  }

  Installation app_;
};

std::wstring A(int flag, const wchar_t* scope) {
  return L"a.dll CSDllInstallW(<launcher>, 0, " + std::to_wstring(flag) + L", \"" + scope + L"\") -> 0";
}

TEST_F(Registration, RegistersEachModuleAndReportsTheFailuresToADebugger) {
  RunResult run = app_.Run(L"-register");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Calls(), (Lines{A(1, L"user"), A(0, L""), A(0, L""), A(1, L""), A(1, L"user"),
                            L"b.dll CSDllRegisterServerW(<launcher>, 0) -> -2147467259"}));
  EXPECT_EQ(DebugText(run),
            L"Starter::RegisterModule(\"Missing.dll\") - unable to load module\r\n"
            L"Starter::RegisterModule(\"b.dll\") - registering failed\r\n"
            L"Starter::RegisterModule(\"c.dll\") - unable to find register entry point\r\n");
  EXPECT_FALSE(app_.Log().Has("main.cmdline"));
}

TEST_F(Registration, UnregistersSilently) {
  RunResult run = app_.Run(L"-unregister");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Calls(), (Lines{A(0, L"user"), A(0, L""), A(0, L""), L"b.dll CSDllUnRegisterServerW(<launcher>, 0) -> -1"}));
  EXPECT_EQ(DebugText(run), L"");
}

TEST_F(Registration, BothOptionsUnregisterAndLeaveTheUserDataAlone) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, app_.productKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            0);
  const wchar_t stored[] = L"C:\\elsewhere";
  RegSetValueExW(key, L"UserDataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored), sizeof(stored));
  RunResult run = app_.Run(L"-register -unregister");
  wchar_t value[260] = {};
  DWORD bytes = sizeof(value);
  LONG query = RegQueryValueExW(key, L"UserDataDir", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(key);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Calls(), (Lines{A(0, L"user"), A(0, L""), A(0, L""), L"b.dll CSDllUnRegisterServerW(<launcher>, 0) -> -1"}));
  EXPECT_EQ(query, 0);
  EXPECT_STREQ(value, stored);
}

TEST(RegistrationExitCode, IsZeroWhenEveryModuleFails) {
  Installation app;
  app.AddFile(L"standin_selfreg_full.dll", L"d.dll");
  app.SetStandin(L"d.dll", L"Install", L"-1");
  app.SetStandin(L"d.dll", L"Register", L"-1");
  app.SetStandin(L"d.dll", L"Unregister", L"-1");
  app.WriteIni(L"[\\SelfRegModules]\r\nd.dll\r\nnowhere.dll\r\n");
  for (const wchar_t* arguments : {L"-register", L"-unregister"}) {
    RunResult run = app.Run(arguments);
    EXPECT_EQ(run.exitCode, 0u) << arguments;
    EXPECT_FALSE(run.boxShown) << arguments;
  }
  EXPECT_EQ(app.Log().All("selfreg.call").size(), 5u + 1u + 3u + 1u);
}

}  // namespace
