// The mirror under the failures of users' machines (the platform's seam
// makes them happen; Wine running as root has none of them): whatever fails,
// every user's version survives as the file or its .bak, and a .bak only
// ever holds a user's version.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "file_faults_scope.h"
#include "mirror_fixtures.h"
#include "platform/file_placement.h"
#include "temp_folder.h"
#include "userdata/mirror_folder.h"

using namespace mirror_fixtures;
using testing_support::Fault;
using testing_support::FileCall;
using testing_support::FileExists;
using testing_support::FileFault;
using testing_support::FileFaults;
using testing_support::MakeFolders;
using testing_support::Narrow;
using testing_support::ReadTextFile;
using testing_support::TempFolder;

namespace {

constexpr char kUsersEdit[] = "the user's edit";
constexpr uint64_t kSecond = 10'000'000;  // 100 ns units

// Shipped: two new files (read-only, as installers leave them), a file the
// user changed, one the user left alone, and one a FAT volume moved by 2 s.
struct Shipped {
  TempFolder temp{L"faults"};
  std::wstring source = temp / L"source";
  std::wstring target = temp / L"target";
  const std::vector<std::pair<std::wstring, std::string>> files = {
      {L"new.txt", "new"},           {L"changed.txt", "shipped v2"}, {L"same.txt", "same"},
      {L"moved.txt", "moved by 2s"}, {L"sub\\deep.txt", "deep"},
  };
  Shipped() {
    for (const auto& [name, content] : files) PutFile(source + L"\\" + name, content);
    for (const wchar_t* name : {L"new.txt", L"changed.txt"}) {
      SetFileAttributesW((source + L"\\" + name).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    PutFile(target + L"\\changed.txt", kUsersEdit, kShipped - 50);
    PutFile(target + L"\\same.txt", "same");
    PutFile(target + L"\\moved.txt", "moved by 2s", kShipped + 2 * kSecond);
  }
  std::wstring Dst(const std::wstring& name) const { return target + L"\\" + name; }
  MirrorOutcome Mirror(MirrorMode mode, bool removeLeftovers = false) const {
    MirrorOutcome outcome;
    MirrorOptions options;
    options.removeLeftovers = removeLeftovers;
    MirrorFolder(source.c_str(), target.c_str(), mode, outcome, options);
    return outcome;
  }
};

// What must hold in the target whatever happened. A pass that failed may
// leave its temporary file (when even its deletion fails); the next pass
// removes it.
void ExpectTheUsersFilesSafe(const Shipped& s, bool afterCleanPass) {
  EXPECT_TRUE(ReadTextFile(s.Dst(L"changed.txt")) == kUsersEdit || ReadTextFile(s.Dst(L"changed.txt.bak")) == kUsersEdit)
      << "the user's edit is gone";
  for (const Entries::value_type& entry : Tree(s.target)) {
    const std::wstring path = s.target + L"\\" + entry;
    if (entry == platform::kTemporaryFileName) {
      EXPECT_FALSE(afterCleanPass) << "the temporary file was left behind";
      continue;
    }
    if (entry.size() > 4 && entry.substr(entry.size() - 4) == L".bak") {
      for (const auto& [name, content] : s.files) EXPECT_NE(ReadTextFile(path), content) << Narrow(entry);
    }
    DWORD attributes = GetFileAttributesW(path.c_str());
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY) << Narrow(entry) << " is read-only";
  }
}

FileFault StopsAfter(const wchar_t* pathEnd, int64_t bytes) {
  FileFault fault = Fault(FileCall::kCopy, pathEnd, ERROR_DISK_FULL);
  fault.stopAfterBytes = bytes;
  return fault;
}

TEST(MirrorUnderFaults, AfterAFailedPassAndACleanOneEveryUsersVersionSurvives) {
  struct Case {
    const char* name;
    FileFault fault;
  } cases[] = {
      {"the user's file cannot be looked at (access denied)", Fault(FileCall::kQuery, L"changed.txt", 5)},
      {"the user's file cannot be looked at (a scanner holds it)", Fault(FileCall::kQuery, L"changed.txt", 32)},
      {"the share drops while looking", Fault(FileCall::kQuery, L"changed.txt", ERROR_NETNAME_DELETED)},
      {"a new file cannot be looked at", Fault(FileCall::kQuery, L"new.txt", ERROR_NETNAME_DELETED)},
      {"the disk fills while a new file is copied", StopsAfter(L"new.txt", 2)},
      {"the disk fills while the shipped file is copied", StopsAfter(L"changed.txt", 5)},
      {"the user's file is held open", Fault(FileCall::kRename, L"changed.txt.bak", ERROR_SHARING_VIOLATION)},
      {"the user's file is locked", Fault(FileCall::kRename, L"changed.txt.bak", ERROR_LOCK_VIOLATION)},
      {"access denied on keeping the user's file", Fault(FileCall::kRename, L"changed.txt.bak", 5)},
      {"the share drops before the shipped file takes its name",
       Fault(FileCall::kRename, L"changed.txt", ERROR_NETNAME_DELETED, 1, 1)},
      {"the disk fills on the flush", Fault(FileCall::kFlush, nullptr, ERROR_DISK_FULL)},
      {"the temporary file cannot be made (access denied)", Fault(FileCall::kCopy, L"~starter.tmp", 5)},
      {"the moved file cannot be read to compare", Fault(FileCall::kRead, L"moved.txt", ERROR_NETNAME_DELETED)},
      {"the listing breaks off", Fault(FileCall::kList, nullptr, ERROR_NETNAME_DELETED, 1, 1)},
      {"a subfolder cannot be created", Fault(FileCall::kCreateFolder, L"sub", ERROR_DISK_FULL)},
  };
  for (MirrorMode retry : {MirrorMode::kFillAbsent, MirrorMode::kCopy}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (retry == MirrorMode::kCopy ? ", then copy mode" : ", then absent only"));
      Shipped s;
      MirrorOutcome failed;
      {
        FileFaults faults({c.fault});
        failed = s.Mirror(MirrorMode::kCopy);
      }
      EXPECT_GE(failed.failed, 1u);
      ExpectTheUsersFilesSafe(s, false);

      MirrorOutcome clean;
      {
        FileFaults windows;
        clean = s.Mirror(retry, true);
      }
      EXPECT_EQ(clean.failed, 0u);
      ExpectTheUsersFilesSafe(s, true);
      for (const wchar_t* name : {L"new.txt", L"same.txt", L"moved.txt", L"sub\\deep.txt"}) {
        EXPECT_TRUE(FileExists(s.Dst(name))) << Narrow(name);
      }
      EXPECT_EQ(ReadTextFile(s.Dst(L"new.txt")), "new");
      EXPECT_FALSE(FileExists(s.Dst(L"same.txt.bak")));
      EXPECT_FALSE(FileExists(s.Dst(L"moved.txt.bak")));
    }
  }
}

// Volumes that keep times to 2 s, or in local time (an hour off after a
// daylight-saving change): the same bytes are the shipped file.
TEST(MirrorUnderFaults, ATargetWhoseTimeMovedIsComparedByItsBytes) {
  struct Case {
    uint64_t offset;
    bool sameBytes;
  } cases[] = {{1 * kSecond, true},  {2 * kSecond, true},  {3600 * kSecond, true},
               {1 * kSecond, false}, {2 * kSecond, false}, {3600 * kSecond, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset / kSecond) + " s, " + (c.sameBytes ? "same bytes" : "other bytes"));
    TempFolder temp(L"times");
    PutFile(temp / L"source\\f.txt", "shipped");
    const std::string content = c.sameBytes ? "shipped" : "SHIPPED";  // the same size either way
    PutFile(temp / L"target\\f.txt", content, kShipped + c.offset);
    MirrorOutcome copy;
    MirrorFolder((temp / L"source").c_str(), (temp / L"target").c_str(), MirrorMode::kCopy, copy);
    EXPECT_EQ(copy.leftAlone, c.sameBytes ? 1u : 0u);
    EXPECT_EQ(copy.replaced, c.sameBytes ? 0u : 1u);
    EXPECT_EQ(FileExists(temp / L"target\\f.txt.bak"), !c.sameBytes);
    if (!c.sameBytes) {
      EXPECT_EQ(ReadTextFile(temp / L"target\\f.txt.bak"), content);
    }

    PutFile(temp / L"target\\f.txt", content, kShipped + c.offset);
    MirrorOutcome remove;
    MirrorFolder((temp / L"source").c_str(), (temp / L"target").c_str(), MirrorMode::kRemove, remove);
    EXPECT_EQ(FileExists(temp / L"target\\f.txt"), !c.sameBytes);
  }
}

TEST(MirrorUnderFaults, AFileThatAppearsBetweenTheLookAndTheCopyIsNotOverwritten) {
  Shipped s;
  struct Context {
    std::wstring target;
  } context{s.Dst(L"new.txt")};
  platform::faults::SetFileHook(
      [](FileCall call, const wchar_t* path, const wchar_t*, void* context) {
        std::wstring source = path;
        if (call == FileCall::kCopy && source.size() >= 7 && source.substr(source.size() - 7) == L"new.txt") {
          testing_support::WriteTextFile(static_cast<Context*>(context)->target, "saved by the application");
        }
      },
      &context);
  MirrorOutcome outcome = s.Mirror(MirrorMode::kCopy);
  platform::faults::ClearFileFaults();
  EXPECT_EQ(ReadTextFile(s.Dst(L"new.txt")), "saved by the application");
  EXPECT_FALSE(FileExists(s.Dst(L"new.txt.bak")));
  EXPECT_EQ(outcome.failed, 0u);
  EXPECT_FALSE(FileExists(s.target + L"\\" + platform::kTemporaryFileName));
}

// Copies an earlier launcher made of read-only shipped files are read-only
// themselves; Windows refuses to replace or delete them as they are.
TEST(MirrorUnderFaults, ReadOnlyCopiesOfAnEarlierLauncherAreReplacedAndRemoved) {
  Shipped s;
  MakeFolders(s.target + L"\\sub");
  PutFile(s.Dst(L"sub\\deep.txt"), "deep, as shipped before", kShipped - 9);
  SetFileAttributesW(s.Dst(L"sub\\deep.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  PutFile(s.Dst(L"new.txt"), "new");
  SetFileAttributesW(s.Dst(L"new.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  FileFaults windows;

  MirrorOutcome copy = s.Mirror(MirrorMode::kCopy);
  EXPECT_EQ(copy.failed, 0u);
  EXPECT_EQ(ReadTextFile(s.Dst(L"sub\\deep.txt")), "deep");
  EXPECT_EQ(ReadTextFile(s.Dst(L"sub\\deep.txt.bak")), "deep, as shipped before");

  MirrorOutcome remove = s.Mirror(MirrorMode::kRemove);
  EXPECT_EQ(remove.failed, 0u);
  EXPECT_FALSE(FileExists(s.Dst(L"new.txt")));  // an unchanged read-only copy
  EXPECT_FALSE(FileExists(s.Dst(L"sub\\deep.txt")));
}

}  // namespace
