// The product identity from the stand-in OEM information library: the texts
// formed from it and the order of its clean-up.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "installation.h"
#include "launch/product_identity.h"
#include "temp_folder.h"

using testing_support::TempFolder;

namespace {

struct Identity {
  std::wstring title, key, version;
  bool hadObject;
};

// Loads the stand-in by its full path with its settings in `folder`, forms
// every text, closes the identity and returns what was formed.
Identity LoadWith(const TempFolder& folder, const std::wstring& versionWord, const std::wstring& product = L"Widget",
                  const std::wstring& company = L"Acme") {
  std::wstring ini = folder / L"standin.ini";
  WritePrivateProfileStringW(L"oem", L"Version", versionWord.c_str(), ini.c_str());
  WritePrivateProfileStringW(L"oem", L"Product", product.c_str(), ini.c_str());
  WritePrivateProfileStringW(L"oem", L"Company", company.c_str(), ini.c_str());
  SetEnvironmentVariableW(L"STANDIN_DIR", folder.path().c_str());
  LaunchContext context;
  text::Copy(context.oemLibraryPath, (testing_support::BinFolder() + L"\\standin_oeminfo.dll").c_str());
  LoadProductIdentity(context);
  Identity identity{context.productTitle, L"", L"", context.oemInfo != nullptr};
  if (context.oemInfo) {
    FormProductKey(context);
    wchar_t version[260];
    FormVersionText(context.oemInfo, version);
    identity.key = context.productKey;
    identity.version = version;
  }
  CloseProductIdentity(context);
  SetEnvironmentVariableW(L"STANDIN_DIR", nullptr);
  return identity;
}

TEST(ProductIdentity, TheVersionWordsHalvesAreMajorLowAndMinorHighAsUnsignedNumbers) {
  struct Case {
    const wchar_t* versionWord;
    const wchar_t* version;
  } cases[] = {
      {L"0x00010017", L"23.1"},  // not 1.23
      {L"0", L"0.0"},
      {L"0xFFFFFFFF", L"65535.65535"},  // not -1
      {L"0x8000FFFF", L"65535.32768"},
      {L"0x00010000", L"0.1"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    Identity identity = LoadWith(folder, c.versionWord);
    ASSERT_TRUE(identity.hadObject);
    EXPECT_EQ(identity.version, c.version);
    EXPECT_EQ(identity.title, std::wstring(L"Widget ") + c.version);
    EXPECT_EQ(identity.key, std::wstring(L"SOFTWARE\\Acme\\Widget\\") + c.version);
  }
}

TEST(ProductIdentity, TextsThatWouldBeCutAreLeftEmpty) {
  TempFolder folder;
  // 252 characters and " 23.1" make 257: the title fits, the key does not.
  Identity fits = LoadWith(folder, L"0x00010017", std::wstring(252, L'p'));
  EXPECT_EQ(fits.title, std::wstring(252, L'p') + L" 23.1");
  EXPECT_EQ(fits.key, L"");
  Identity cut = LoadWith(folder, L"0x00010017", std::wstring(255, L'p'));
  EXPECT_EQ(cut.title, L"");
  EXPECT_EQ(cut.version, L"23.1");
}

TEST(ProductIdentity, WithoutACompanyNameThereIsNoProductKey) {
  // "<null>" makes the stand-in answer a null text.
  for (const wchar_t* company : {L"", L"<null>"}) {
    TempFolder folder;
    Identity identity = LoadWith(folder, L"0x00010017", L"Widget", company);
    ASSERT_TRUE(identity.hadObject);
    EXPECT_EQ(identity.title, L"Widget 23.1");
    EXPECT_EQ(identity.key, L"") << testing_support::Narrow(company);
  }
}

TEST(ProductIdentity, CleanUpCallsShutdownThenReleaseThenReleasesTheLibrary) {
  TempFolder folder;
  LoadWith(folder, L"0x00010017");
  auto log = testing_support::Report::Read(folder / L"standin.log");
  std::vector<std::wstring> order;
  for (const auto& line : log.lines()) order.push_back(testing_support::Widen(line.key) + L"=" + line.value);
  std::vector<std::wstring> expected = {L"oem.attach=loaded", L"oem.call=new_IOemInfo", L"oem.call=Shutdown",
                                        L"oem.call=Release", L"oem.detach=FreeLibrary"};
  EXPECT_EQ(order, expected);
}

}  // namespace
