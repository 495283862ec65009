// Version stamps and the staleness of a profile folder, on real files.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "startscreen/version_stamp.h"
#include "temp_folder.h"

using testing_support::TempFolder;
using testing_support::WriteTextFile;

namespace {

struct StampCase {
  const char* name;
  std::string content;
  std::optional<int> number;  // nullopt: no number
};

TEST(VersionStamp, TakesTheSignedNumberAtTheStart) {
  const StampCase cases[] = {
      {"plain", "8", 8},
      {"blank, digits, line break", " 12\n", 12},
      {"tab and sign, trailing text", "\t-3x", -3},
      {"plus sign", "+5", 5},
      {"line end first", "\r\n42 is the answer", 42},
      {"largest", "2147483647", 2147483647},
      {"letters only", "abc", std::nullopt},
      {"letters before digits", "v12", std::nullopt},
      {"empty", "", std::nullopt},
      {"sign alone", "-", std::nullopt},
      {"number within the first 1023 bytes", std::string(1022, ' ') + "7", 7},
      {"number beyond the first 1023 bytes", std::string(1023, ' ') + "7", std::nullopt},
      {"number cut at byte 1023", std::string(1021, ' ') + "789", 78},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = folder / L"last.version";
    WriteTextFile(path, c.content);
    int number = -999;
    bool found = ReadVersionStamp(path.c_str(), number);
    EXPECT_EQ(found, c.number.has_value());
    if (c.number) {
      EXPECT_EQ(number, *c.number);
    }
  }
}

TEST(VersionStamp, MissingOrUnreadableStampHasNoNumber) {
  TempFolder folder;
  int number = 0;
  EXPECT_FALSE(ReadVersionStamp((folder / L"missing").c_str(), number));
  CreateDirectoryW((folder / L"folder").c_str(), nullptr);
  EXPECT_FALSE(ReadVersionStamp((folder / L"folder").c_str(), number));
}

struct StaleCase {
  const char* name;
  std::optional<std::string> profile;  // nullopt: no stamp
  std::optional<std::string> source;
  bool stale;
};

TEST(VersionStamp, ProfileIsStaleOnlyBelowTheSourceStamp) {
  const StaleCase cases[] = {
      {"7 below 8", "7", "8", true},
      {"8 above 7", "8", "7", false},
      {"equal", "8", "8", false},
      {"blank, 12, line break vs 12", " 12\n", "12", false},
      {"11 below 12 with a line break", "11", "12\r\n", true},
      {"signed: -1 below 0", "-1", "0", true},
      {"signed: -5 above -7", "-5", "-7", false},
      {"profile letters only", "abc", "99", false},
      {"source letters only", "1", "abc", false},
      {"profile stamp empty", "", "3", false},
      {"no source stamp, profile 1", "1", std::nullopt, false},
      {"no source stamp, no profile stamp", std::nullopt, std::nullopt, false},
      {"source stamp, no profile stamp", std::nullopt, "1", true},
      {"source stamp without a number, no profile stamp", std::nullopt, "none", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::wstring profile = folder / L"profile\\last.version";
    std::wstring source = folder / L"source\\last.version";
    if (c.profile) WriteTextFile(profile, *c.profile);
    if (c.source) WriteTextFile(source, *c.source);
    EXPECT_EQ(IsProfileStale(profile.c_str(), source.c_str()), c.stale);
    // Reading both stamps whole for the trace never changes the decision.
    EXPECT_EQ(DecideStaleness(profile.c_str(), source.c_str(), true).stale, c.stale);
  }
}

TEST(VersionStamp, StampThatCannotBeOpenedLeavesTheProfileAlone) {
  TempFolder folder;
  std::wstring profile = folder / L"profile.version";
  std::wstring source = folder / L"source.version";
  WriteTextFile(profile, "1");
  WriteTextFile(source, "2");
  ASSERT_TRUE(IsProfileStale(profile.c_str(), source.c_str()));
  // Held open without read sharing by someone else.
  HANDLE held = CreateFileW(profile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(IsProfileStale(profile.c_str(), source.c_str()));
  StaleDecision decision = DecideStaleness(profile.c_str(), source.c_str(), true);
  EXPECT_EQ(decision.reason, StaleReason::kProfileUnreadable);
  EXPECT_EQ(decision.profile.readError, static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(decision.source.number, 2);  // read for the trace all the same
  CloseHandle(held);
  // A folder of the stamp's name exists but cannot be read as a file.
  std::wstring folderStamp = folder / L"folder.version";
  CreateDirectoryW(folderStamp.c_str(), nullptr);
  EXPECT_FALSE(IsProfileStale(folderStamp.c_str(), source.c_str()));
}

}  // namespace
