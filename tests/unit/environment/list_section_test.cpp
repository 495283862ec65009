// The list sections of the launcher INI file, read with a growing buffer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "environment/list_section.h"
#include "temp_folder.h"
#include "trace_capture.h"

using testing_support::TempFolder;

namespace {

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

Entries Read(const std::wstring& iniPath, const wchar_t* section = L"\\PreLoadedModules") {
  Entries entries;
  size_t handed = ReadListSection(section, iniPath.c_str(), [&](const wchar_t* name, const wchar_t* value) {
    entries.emplace_back(name, value);
  });
  EXPECT_EQ(handed, entries.size());
  return entries;
}

std::wstring IniWith(const TempFolder& folder, const std::vector<std::wstring>& lines) {
  std::wstring content = L"[Starter]\r\nPath=%2\r\n[\\PreLoadedModules]\r\n";
  for (const auto& line : lines) content += line + L"\r\n";
  content += L"[\\SelfRegModules]\r\nother.dll\r\n";
  std::wstring path = folder / L"launcher.ini";
  testing_support::WriteUtf16File(path, content);
  return path;
}

TEST(ReadListSection, SplitsAtTheFirstEqualsSignAndSkipsAtEqualsLines) {
  TempFolder folder;
  std::wstring ini = IniWith(folder, {L"a.dll", L"@=anything at all", L"b.dll=c", L"@x.dll", L"=value only",
                                      L"k=v=w", L"@", L"last.dll="});
  Entries expected = {{L"a.dll", L""},   {L"b.dll", L"c"}, {L"@x.dll", L""}, {L"", L"value only"},
                      {L"k", L"v=w"},   {L"@", L""},      {L"last.dll", L""}};
  EXPECT_EQ(Read(ini), expected);
}

TEST(ReadListSection, MissingFileOrSectionOrNoEntriesGiveNothing) {
  TempFolder folder;
  EXPECT_TRUE(Read(folder / L"none.ini").empty());
  std::wstring ini = IniWith(folder, {L"a.dll"});
  EXPECT_TRUE(Read(ini, L"\\UserData\\CopyToAppData").empty());
  EXPECT_TRUE(Read(IniWith(folder, {L"@=only a comment"})).empty());
  // Section names compare without regard to case; the leading backslash belongs to the name.
  EXPECT_EQ(Read(IniWith(folder, {L"a.dll"}), L"\\preloadedmodules").size(), 1u);
  EXPECT_TRUE(Read(IniWith(folder, {L"a.dll"}), L"PreLoadedModules").empty());
}

TEST(ReadListSection, LinesLongerThanTheWorkBufferAreSkippedNotCut) {
  TempFolder folder;
  std::wstring longest = std::wstring(255, L'x') + L".dll";  // 259 characters: fits
  std::wstring tooLong = L"y" + longest;                    // 260: would be cut
  Entries entries = Read(IniWith(folder, {L"first.dll", tooLong, longest, L"n=" + std::wstring(300, L'v'), L"next.dll"}));
  Entries expected = {{L"first.dll", L""}, {longest, L""}, {L"next.dll", L""}};
  EXPECT_EQ(entries, expected);
}

// Lines of 99 characters (100 with their terminator), the last one adjusted,
// so that the section takes exactly `total` characters without its final terminator.
std::vector<std::wstring> LinesTotalling(size_t total) {
  std::vector<std::wstring> lines;
  size_t used = 0;
  for (int i = 0; used < total; ++i) {
    size_t room = total - used;
    size_t length = room >= 200 ? 99 : room - 1;
    wchar_t name[16];
    swprintf(name, 16, L"m%06d=", i);
    std::wstring line = name;
    line += std::wstring(length - line.size(), L'v');
    lines.push_back(line);
    used += line.size() + 1;
  }
  return lines;
}

Entries Expected(const std::vector<std::wstring>& lines) {
  Entries entries;
  for (const auto& line : lines) {
    size_t equals = line.find(L'=');
    entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return entries;
}

TEST(ReadListSection, GrowsTheBufferUntilTheWholeSectionFits) {
  // 8190 is not less than 8192 - 2, so that section is read a second time;
  // one character more no longer fits the first buffer at all.
  for (size_t total : {100u, 8189u, 8190u, 8191u, 8192u, 8300u, 16382u, 16383u, 40000u}) {
    SCOPED_TRACE(total);
    TempFolder folder;
    auto lines = LinesTotalling(total);
    EXPECT_EQ(Read(IniWith(folder, lines)), Expected(lines));
  }
}

TEST(ReadListSection, ASectionBeyondTheLastBufferHandsOnOnlyWholeLinesFromItsBeginning) {
  TempFolder folder;
  auto lines = LinesTotalling(160000);  // more than 19 x 8192 = 155,648
  Entries entries = Read(IniWith(folder, lines));
  Entries all = Expected(lines);
  ASSERT_GT(entries.size(), 1500u);
  ASSERT_LT(entries.size(), all.size());
  // Every entry handed on is a whole line: the one cut by the buffer's end is dropped.
  for (size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i], all[i]) << i;
}

TEST(ReadListSection, TheTraceNamesEveryEntrySkippedAndASectionCutShortAsProblems) {
  TempFolder folder;
  std::wstring tooLong = L"y" + std::wstring(255, L'x') + L".dll";
  std::wstring ini = IniWith(folder, {L"first.dll", tooLong, L"next.dll"});
  {
    testing_support::TraceCapture capture;
    EXPECT_EQ(Read(ini).size(), 2u);
    std::string log = capture.FinishText();
    EXPECT_TRUE(testing_support::HasLine(log, "\\PreLoadedModules: an entry of 260 characters, longer than 259, is "
                                              "skipped: y" + std::string(59, 'x') + "..."))
        << log;
    EXPECT_EQ(capture.problems(), 1u);
  }
  auto lines = LinesTotalling(160000);
  std::wstring big = IniWith(folder, lines);
  testing_support::TraceCapture capture;
  size_t handed = Read(big).size();
  std::string log = capture.FinishText();
  EXPECT_TRUE(testing_support::HasLine(log, "\\PreLoadedModules does not fit 155648 characters: " +
                                                std::to_string(handed) +
                                                " entries are read, the rest of the section is passed over"))
      << testing_support::LineStartingWith(log, "\\PreLoadedModules");
  EXPECT_EQ(capture.problems(), 1u);
}

}  // namespace
