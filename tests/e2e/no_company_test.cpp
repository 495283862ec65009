// An OEM information library that names no company: the launcher has no
// product key then and reads, writes and deletes nothing in the registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "installation.h"
#include "registry_values.h"

using testing_support::Installation;
using testing_support::RunResult;

using testing_support::SetUserValue;
using testing_support::UserValue;

namespace {

// The installation's own company comes back before it cleans up after
// itself: it removes the keys of the company it names.
class CompanyKept {
 public:
  explicit CompanyKept(Installation& app) : app_(app), company_(app.company()) {}
  ~CompanyKept() { app_.SetCompany(company_); }

 private:
  Installation& app_;
  std::wstring company_;
};

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void RunCleanly(Installation& app, const wchar_t* arguments) {
  RunResult run = app.Run(arguments);
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(run.boxShown) << run.boxText;
  EXPECT_EQ(run.exitCode, 0u);
}

TEST(NoCompany, NoKeyAppearsUnderSoftware) {
  // "<null>": the library answers a null text.
  for (const wchar_t* company : {L"", L"<null>"}) {
    SCOPED_TRACE(testing_support::Narrow(company));
    Installation app;
    CompanyKept kept(app);
    const std::wstring product = L"Nameless" + std::to_wstring(GetCurrentProcessId());
    app.SetProduct(product);
    app.SetCompany(company);
    for (const wchar_t* arguments : {L"", L"-register", L"-unregister", L""}) RunCleanly(app, arguments);
    EXPECT_EQ(app.Log().All("main.cmdline").size(), 2u);
    EXPECT_FALSE(KeyExists(L"SOFTWARE\\" + product));
  }
}

TEST(NoCompany, AKeyOfTheProductsNameIsLeftAlone) {
  Installation app;
  CompanyKept kept(app);
  const std::wstring product = L"Nameless" + std::to_wstring(GetCurrentProcessId()) + L"k";
  app.SetProduct(product);
  app.SetCompany(L"");
  // What a key without a company would be: SOFTWARE\<product>\23.1, written
  // as the launcher once formed it (an empty company between two backslashes).
  const std::wstring key = L"SOFTWARE\\\\" + product + L"\\23.1";
  ASSERT_TRUE(SetUserValue(key, L"UserDataDir", L"C:\\elsewhere"));
  ASSERT_TRUE(SetUserValue(key, L"JustUpgraded", L""));
  ASSERT_TRUE(SetUserValue(key + L"\\Profiles\\Office", L"Other", L"x"));

  RunCleanly(app, L"");
  RunCleanly(app, L"-unregister");
  std::wstring userDataDir = UserValue(key, L"UserDataDir");
  std::wstring marker = UserValue(key, L"JustUpgraded");
  std::wstring profileMarker = UserValue(key + L"\\Profiles\\Office", L"JustUpgraded");
  RegDeleteTreeW(HKEY_CURRENT_USER, (L"SOFTWARE\\" + product).c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, (L"SOFTWARE\\" + product).c_str());

  EXPECT_EQ(userDataDir, L"C:\\elsewhere");
  EXPECT_EQ(marker, L"");
  EXPECT_EQ(profileMarker, L"<absent>");
}

}  // namespace
