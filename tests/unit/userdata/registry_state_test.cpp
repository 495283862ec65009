// The product's registry values, each test under a key of its own below
// HKEY_CURRENT_USER\Software\StarterTests.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "trace_capture.h"
#include "userdata/registry_state.h"

using testing_support::Dump;
using testing_support::HasLine;
using testing_support::HasLineStarting;
using testing_support::TraceCapture;

namespace {

constexpr wchar_t kProduct[] = L"SOFTWARE\\Acme\\Widget\\23.1";

struct Value {
  DWORD type = 0;
  std::vector<BYTE> data;
};

Value Text(const std::wstring& text, bool withTerminator = true) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  size_t size = (text.size() + (withTerminator ? 1 : 0)) * sizeof(wchar_t);
  return {REG_SZ, std::vector<BYTE>(bytes, bytes + size)};
}

class TestRoot {
 public:
  TestRoot() {
    static std::atomic<unsigned> counter{0};
    path_ = L"Software\\StarterTests\\" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(counter++);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_, nullptr),
              ERROR_SUCCESS);
  }
  ~TestRoot() {
    RegCloseKey(root_);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
  }
  HKEY get() const { return root_; }

  void Set(const std::wstring& key, const wchar_t* name, const Value& value) const {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root_, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(k, name, 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size())),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  void MakeKey(const std::wstring& key) const {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root_, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  bool HasKey(const std::wstring& key) const {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root_, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }
  std::optional<Value> Get(const std::wstring& key, const wchar_t* name) const {
    Value value;
    value.data.resize(4096);
    DWORD size = static_cast<DWORD>(value.data.size());
    if (RegGetValueW(root_, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.data.data(), &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    value.data.resize(size);
    return value;
  }
  // A REG_SZ value with its terminator, as text; "<absent>" or "<other>" otherwise.
  std::wstring GetText(const std::wstring& key, const wchar_t* name) const {
    auto value = Get(key, name);
    if (!value) return L"<absent>";
    if (value->type != REG_SZ || value->data.size() % 2 || value->data.size() < 2 || value->data.back() ||
        value->data[value->data.size() - 2]) {
      return L"<other>";
    }
    return std::wstring(reinterpret_cast<const wchar_t*>(value->data.data()));
  }

 private:
  std::wstring path_;
  HKEY root_ = nullptr;
};

// The prompt step as a test sees it: what it was given, and what it stores.
struct PromptCall {
  std::wstring userDataDir, productTitle, translationFilePath;
  HINSTANCE instance;
  bool markerPresent;
};
std::vector<PromptCall> g_promptCalls;
bool g_promptKeeps = false;
bool g_promptShown = true;  // false: the dialog could not be shown

bool RecordingPrompt(HKEY key, const wchar_t* userDataDir, const wchar_t* productTitle,
                     const wchar_t* translationFilePath, HINSTANCE instance) {
  DWORD size = 0;
  bool markerStillThere = RegQueryValueExW(key, L"JustUpgraded", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  g_promptCalls.push_back({userDataDir, productTitle, translationFilePath, instance, markerStillThere});
  if (g_promptShown && g_promptKeeps) {  // the user keeps the custom settings
    RegSetValueExW(key, L"UserDataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(userDataDir),
                   static_cast<DWORD>((wcslen(userDataDir) + 1) * sizeof(wchar_t)));
  }
  return g_promptShown;
}

const UpgradePromptInputs kPromptInputs{reinterpret_cast<HINSTANCE>(0x1234), L"Widget 23.1", L"C:\\App\\main.wld"};

bool ReadState(const TestRoot& root, const wchar_t* productKey, const std::wstring& userDataDir,
               bool registerMode = false) {
  return ReadUserDataStateImpl(root.get(), productKey, userDataDir.c_str(), registerMode, kPromptInputs,
                               RecordingPrompt);
}

class UserDataState : public ::testing::Test {
 protected:
  void SetUp() override {
    g_promptCalls.clear();
    g_promptKeeps = false;
    g_promptShown = true;
  }
  TestRoot root;
  std::wstring Profile(const wchar_t* name) const { return std::wstring(kProduct) + L"\\Profiles\\" + name; }
};

TEST_F(UserDataState, ChangedWhenTheStoredFolderDiffersInAnyCharacter) {
  const std::wstring folder = L"C:\\Users\\u\\AppData\\Roaming\\Acme\\Widget 23.1";
  const std::wstring longest(259, L'd');
  struct Case {
    const char* name;
    std::optional<Value> stored;  // nullopt: no product key at all
    std::wstring userDataDir;
    bool changed;
    const wchar_t* valueName = L"UserDataDir";
  } cases[] = {
      {"no product key", std::nullopt, folder, true},
      {"no product key, no folder", std::nullopt, L"", false},
      {"no value", Text(folder), folder, true, L"Other"},
      {"the same", Text(folder), folder, false},
      {"another letter case", Text(L"c:\\users\\u\\appdata\\roaming\\acme\\widget 23.1"), folder, true},
      {"stored empty, no folder", Text(L""), L"", false},
      {"259 characters", Text(longest), longest, false},
      {"stored without its terminator", Text(folder, false), folder, false},
      // 520 bytes without a terminator do not fit the buffer with one: as if too long.
      {"filling the buffer, no folder", Text(std::wstring(260, L'd'), false), L"", false},
      {"filling the buffer", Text(std::wstring(260, L'd'), false), longest, true},
      {"too long, no folder", Text(std::wstring(300, L'd')), L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot fresh;
    if (c.stored) fresh.Set(kProduct, c.valueName, *c.stored);
    EXPECT_EQ(ReadState(fresh, kProduct, c.userDataDir), c.changed);
  }
}

TEST_F(UserDataState, UpgradeMarkerIsConsumedAndEveryProfileMarked) {
  for (bool keeps : {false, true}) {
    SCOPED_TRACE(keeps ? "keep" : "no prompt answer");
    g_promptCalls.clear();
    TestRoot fresh;
    g_promptKeeps = keeps;
    fresh.Set(kProduct, L"JustUpgraded", Value{REG_DWORD, {1, 0, 0, 0}});  // any type counts
    fresh.Set(std::wstring(kProduct) + L"\\Profiles\\Office", L"Other", Text(L"x"));
    fresh.Set(std::wstring(kProduct) + L"\\Profiles\\Home", L"JustUpgraded", Text(L"old"));
    fresh.MakeKey(std::wstring(kProduct) + L"\\Profiles\\Mine\\Nested");

    // With "keep", UserDataDir is stored before it is read back: nothing changed.
    EXPECT_EQ(ReadState(fresh, kProduct, L"C:\\Data"), !keeps);

    ASSERT_EQ(g_promptCalls.size(), 1u);
    EXPECT_EQ(g_promptCalls[0].userDataDir, L"C:\\Data");
    EXPECT_EQ(g_promptCalls[0].productTitle, L"Widget 23.1");
    EXPECT_EQ(g_promptCalls[0].translationFilePath, L"C:\\App\\main.wld");
    EXPECT_EQ(g_promptCalls[0].instance, kPromptInputs.instance);
    EXPECT_TRUE(g_promptCalls[0].markerPresent);  // deleted after the prompt step
    EXPECT_FALSE(fresh.Get(kProduct, L"JustUpgraded"));
    for (const wchar_t* profile : {L"Office", L"Home", L"Mine"}) {
      auto marker = fresh.Get(std::wstring(kProduct) + L"\\Profiles\\" + profile, L"JustUpgraded");
      ASSERT_TRUE(marker) << profile;
      EXPECT_EQ(marker->type, static_cast<DWORD>(REG_SZ));
      EXPECT_EQ(marker->data, (std::vector<BYTE>{0, 0})) << profile;  // the terminator alone
    }
    EXPECT_FALSE(fresh.Get(std::wstring(kProduct) + L"\\Profiles\\Mine\\Nested", L"JustUpgraded"));
    EXPECT_EQ(fresh.GetText(kProduct, L"UserDataDir"), keeps ? L"C:\\Data" : L"<absent>");
  }
}

TEST_F(UserDataState, AQuestionThatCouldNotBeAskedLeavesTheWholeStepToTheNextStart) {
  root.Set(kProduct, L"JustUpgraded", Text(L""));
  root.MakeKey(Profile(L"Office"));
  g_promptKeeps = true;

  g_promptShown = false;
  EXPECT_TRUE(ReadState(root, kProduct, L"C:\\Data"));
  EXPECT_EQ(g_promptCalls.size(), 1u);
  EXPECT_TRUE(root.Get(kProduct, L"JustUpgraded"));
  EXPECT_FALSE(root.Get(Profile(L"Office"), L"JustUpgraded"));  // marked once the question is answered
  EXPECT_EQ(root.GetText(kProduct, L"UserDataDir"), L"<absent>");

  g_promptShown = true;  // the next start
  EXPECT_FALSE(ReadState(root, kProduct, L"C:\\Data"));
  EXPECT_EQ(g_promptCalls.size(), 2u);
  EXPECT_FALSE(root.Get(kProduct, L"JustUpgraded"));
  EXPECT_EQ(root.GetText(Profile(L"Office"), L"JustUpgraded"), L"");
  EXPECT_EQ(root.GetText(kProduct, L"UserDataDir"), L"C:\\Data");
}

TEST_F(UserDataState, RegisterModeLeavesTheMarkerAlone) {
  root.Set(kProduct, L"JustUpgraded", Text(L""));
  root.Set(kProduct, L"UserDataDir", Text(L"C:\\Data"));
  root.MakeKey(Profile(L"Office"));

  EXPECT_FALSE(ReadState(root, kProduct, L"C:\\Data", true));
  EXPECT_TRUE(ReadState(root, kProduct, L"C:\\Other", true));

  EXPECT_TRUE(g_promptCalls.empty());
  EXPECT_TRUE(root.Get(kProduct, L"JustUpgraded"));
  EXPECT_FALSE(root.Get(Profile(L"Office"), L"JustUpgraded"));
}

TEST_F(UserDataState, WithoutAUserDataFolderTheMarkerIsConsumedWithoutThePrompt) {
  root.Set(kProduct, L"JustUpgraded", Text(L""));
  root.MakeKey(Profile(L"Office"));

  EXPECT_FALSE(ReadState(root, kProduct, L""));

  EXPECT_TRUE(g_promptCalls.empty());
  EXPECT_FALSE(root.Get(kProduct, L"JustUpgraded"));
  EXPECT_EQ(root.GetText(Profile(L"Office"), L"JustUpgraded"), L"");
}

TEST_F(UserDataState, AMarkerTooLongForTheBufferIsNotSeen) {
  root.Set(kProduct, L"JustUpgraded", Value{REG_BINARY, std::vector<BYTE>(521, 1)});
  root.MakeKey(Profile(L"Office"));

  ReadState(root, kProduct, L"C:\\Data");

  EXPECT_TRUE(g_promptCalls.empty());
  EXPECT_TRUE(root.Get(kProduct, L"JustUpgraded"));
  EXPECT_FALSE(root.Get(Profile(L"Office"), L"JustUpgraded"));
}

TEST_F(UserDataState, WithoutProfilesKeyNothingIsMarkedOrCreated) {
  root.Set(kProduct, L"JustUpgraded", Text(L""));
  MarkProfilesUpgradedImpl(root.get(), kProduct);
  ReadState(root, kProduct, L"C:\\Data");
  EXPECT_FALSE(root.HasKey(std::wstring(kProduct) + L"\\Profiles"));
  EXPECT_FALSE(root.Get(kProduct, L"JustUpgraded"));
}

TEST_F(UserDataState, RecordAndForgetUserDataDir) {
  RecordUserDataDirImpl(root.get(), kProduct, L"C:\\First");  // creates the key path
  auto stored = root.Get(kProduct, L"UserDataDir");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(stored->data.size(), (8u + 1) * 2);  // with its terminator
  RecordUserDataDirImpl(root.get(), kProduct, L"C:\\Second");
  EXPECT_EQ(root.GetText(kProduct, L"UserDataDir"), L"C:\\Second");
  EXPECT_FALSE(ReadState(root, kProduct, L"C:\\Second"));

  root.Set(kProduct, L"Other", Text(L"stays"));
  ForgetUserDataDirImpl(root.get(), kProduct);
  EXPECT_FALSE(root.Get(kProduct, L"UserDataDir"));
  EXPECT_EQ(root.GetText(kProduct, L"Other"), L"stays");
  EXPECT_TRUE(ReadState(root, kProduct, L"C:\\Second"));  // the next start mirrors again

  ForgetUserDataDirImpl(root.get(), L"SOFTWARE\\Nobody\\Nothing\\1.0");
  EXPECT_FALSE(root.HasKey(L"SOFTWARE\\Nobody"));
}

TEST_F(UserDataState, AnEmptyProductKeyNeverTouchesTheRoot) {
  root.Set(L"", L"JustUpgraded", Text(L""));
  root.Set(L"", L"UserDataDir", Text(L"C:\\Data"));
  root.Set(L"", L"InstallerBuild", Text(L"4711"));
  root.MakeKey(L"Profiles\\Office");

  EXPECT_TRUE(ReadState(root, L"", L"C:\\Data"));  // nothing stored can be found
  MarkProfilesUpgradedImpl(root.get(), L"");
  RecordUserDataDirImpl(root.get(), L"", L"C:\\Other");
  ForgetUserDataDirImpl(root.get(), L"");
  wchar_t build[260] = L"stale";
  ReadInstallerBuildImpl(root.get(), L"", build);

  EXPECT_STREQ(build, L"");
  EXPECT_TRUE(g_promptCalls.empty());
  EXPECT_TRUE(root.Get(L"", L"JustUpgraded"));
  EXPECT_EQ(root.GetText(L"", L"UserDataDir"), L"C:\\Data");
  EXPECT_FALSE(root.Get(L"Profiles\\Office", L"JustUpgraded"));
}

TEST_F(UserDataState, TraceNamesTheStoredFolderAndWhetherTheDataIsMirrored) {
  const std::wstring changed = L" (the user data folder C:\\Data differs: the data is mirrored into it)";
  struct Case {
    const char* name;
    std::optional<Value> stored;  // nullopt: no product key at all
    bool registerMode;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"first start", std::nullopt, false,
       {L"UserDataDir: not present" + changed}},
      {"the same folder", Text(L"C:\\Data"), false,
       {L"SOFTWARE\\Acme\\Widget\\23.1: opened for reading", L"JustUpgraded: not present: no upgrade step",
        L"UserDataDir stored: C:\\Data (same as the user data folder: no mirroring)"}},
      {"another folder", Text(L"C:\\Old"), false, {L"UserDataDir stored: C:\\Old" + changed}},
      {"too long", Text(std::wstring(300, L'd')), false,
       {L"UserDataDir: longer than 520 bytes, so not read" + changed}},
      {"register mode", Text(L"C:\\Old"), true,
       {L"JustUpgraded: not looked at in register mode",
        L"UserDataDir stored: C:\\Old (the user data folder C:\\Data differs: no mirroring in register mode)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot fresh;
    if (c.stored) fresh.Set(kProduct, L"UserDataDir", *c.stored);
    TraceCapture trace;
    ReadState(fresh, kProduct, L"C:\\Data", c.registerMode);
    auto lines = trace.Lines();
    for (const std::wstring& line : c.lines) {
      EXPECT_TRUE(HasLine(lines, line)) << testing_support::Narrow(line) << "\n" << Dump(lines);
    }
    if (!c.stored) {  // a first start is said as a fact, not as an error
      EXPECT_TRUE(HasLine(lines, L"SOFTWARE\\Acme\\Widget\\23.1: not there yet: the first start of this product for "
                                 L"this user"))
          << Dump(lines);
    }
  }
}

// Check mode reads what a start would read, says what the start would do
// with the upgrade marker, and leaves it for the start.
TEST_F(UserDataState, CheckModeReportsTheUpgradeStepAndConsumesNothing) {
  testing_support::TempFolder userData(L"udd");
  testing_support::WriteTextFile(userData / L"Config\\cfg.ini", "[x]\r\n");
  root.Set(kProduct, L"JustUpgraded", Text(L""));
  root.MakeKey(Profile(L"Office"));
  root.MakeKey(Profile(L"Home"));
  g_promptKeeps = true;

  TraceCapture check(true);
  EXPECT_TRUE(CheckUserDataStateImpl(root.get(), kProduct, userData.path().c_str()));
  auto lines = check.Lines();
  for (const std::wstring& line : {std::wstring(L"JustUpgraded: present"),
                                   L"settings file " + userData / L"Config\\cfg.ini: found: the upgrade prompt is due",
                                   std::wstring(L"a start would show the upgrade prompt, then delete JustUpgraded"),
                                   std::wstring(L"a start would mark 2 profiles with JustUpgraded")}) {
    EXPECT_TRUE(HasLine(lines, line)) << testing_support::Narrow(line) << "\n" << Dump(lines);
  }
  EXPECT_EQ(check.problems(), 0u);  // an upgrade is no problem of the installation
  EXPECT_TRUE(g_promptCalls.empty());
  EXPECT_TRUE(root.Get(kProduct, L"JustUpgraded"));
  EXPECT_FALSE(root.Get(Profile(L"Office"), L"JustUpgraded"));
  EXPECT_FALSE(root.Get(kProduct, L"UserDataDir"));

  // The start then does it.
  TraceCapture start;
  EXPECT_FALSE(ReadState(root, kProduct, userData.path()));
  lines = start.Lines();
  for (const wchar_t* line : {L"JustUpgraded deleted", L"profiles marked with JustUpgraded: 2 of 2"}) {
    EXPECT_TRUE(HasLine(lines, line)) << testing_support::Narrow(line) << "\n" << Dump(lines);
  }
  EXPECT_EQ(g_promptCalls.size(), 1u);
  EXPECT_FALSE(root.Get(kProduct, L"JustUpgraded"));
}

TEST_F(UserDataState, TraceNamesWhatWasRecordedAndDeleted) {
  TraceCapture trace;
  RecordUserDataDirImpl(root.get(), kProduct, L"C:\\First");
  ForgetUserDataDirImpl(root.get(), kProduct);
  ForgetUserDataDirImpl(root.get(), kProduct);
  // A root that is closed already takes no key. (Wine lets a key opened for
  // reading only take a new subkey, which Windows refuses with error 5.)
  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyExW(root.get(), L"", 0, KEY_READ, &closed), ERROR_SUCCESS);
  RegCloseKey(closed);
  RecordUserDataDirImpl(closed, L"SOFTWARE\\Other\\1.0", L"C:\\First");
  auto lines = trace.Lines();

  for (const wchar_t* line : {L"UserDataDir recorded: C:\\First", L"UserDataDir deleted",
                              L"UserDataDir: none stored, nothing to delete"}) {
    EXPECT_TRUE(HasLine(lines, line)) << testing_support::Narrow(line) << "\n" << Dump(lines);
  }
  EXPECT_TRUE(HasLineStarting(lines, L"UserDataDir not recorded: SOFTWARE\\Other\\1.0 could not be created (error 6: "))
      << Dump(lines);
}

TEST(ReadInstallerBuild, ReadsUpTo520BytesAsText) {
  struct Case {
    const char* name;
    std::optional<Value> value;
    std::wstring expected;
  } cases[] = {
      {"missing", std::nullopt, L""},
      {"text", Text(L"23.1.4711"), L"23.1.4711"},
      {"type not examined", Value{REG_BINARY, {'7', 0, '7', 0}}, L"77"},
      {"259 characters", Text(std::wstring(259, L'b')), std::wstring(259, L'b')},
      {"filling the buffer without a terminator", Text(std::wstring(260, L'b'), false), L""},
      {"too long", Text(std::wstring(300, L'b')), L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot root;
    if (c.value) root.Set(kProduct, L"InstallerBuild", *c.value);
    wchar_t build[260];
    wmemset(build, L'x', 260);
    ReadInstallerBuildImpl(root.get(), kProduct, build);
    EXPECT_EQ(std::wstring(build, wcsnlen(build, 260)), c.expected);
  }
}


// 32-bit installers write under the 32-bit view of HKEY_LOCAL_MACHINE; the
// 64-bit view is read first. Under a key of the test's own below
// HKEY_LOCAL_MACHINE\SOFTWARE\StarterTests, in both views.
TEST(ReadInstallerBuild, TakesThe32BitViewWhenThe64BitViewHasNoKey) {
  static std::atomic<unsigned> counter{0};
  const std::wstring key =
      L"SOFTWARE\\StarterTests\\build_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(counter++);
  auto write = [&](REGSAM view, const std::wstring& build) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, L"InstallerBuild", 0, REG_SZ, reinterpret_cast<const BYTE*>(build.c_str()),
                   static_cast<DWORD>((build.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
  };
  auto read = [&] {
    wchar_t build[260];
    ReadInstallerBuildImpl(HKEY_LOCAL_MACHINE, key.c_str(), build);
    return std::wstring(build);
  };
  write(KEY_WOW64_32KEY, L"from a 32-bit installer");
  EXPECT_EQ(read(), L"from a 32-bit installer");
  write(KEY_WOW64_64KEY, L"from a 64-bit installer");
  EXPECT_EQ(read(), L"from a 64-bit installer");
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);
  }
}

}  // namespace
