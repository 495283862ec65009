// Folder names of start screen profiles: the 13 characters become "$", and no
// name may lead out of the profiles folder.
#include <gtest/gtest.h>

#include <string>

#include "startscreen/profile_folder_name.h"

namespace {

struct NameCase {
  const wchar_t* profile;
  const wchar_t* folder;
};

std::wstring FolderName(const wchar_t* profile) {
  platform::HeapText name = ProfileFolderName(profile);
  return name ? name.get() : L"<failed>";
}

TEST(ProfileFolderName, ReplacesEachOfTheThirteenCharactersOneForOne) {
  const NameCase cases[] = {
      {L"<<Default>>", L"$$Default$$"},
      {L"a/b:c", L"a$b$c"},
      {L"a\\b", L"a$b"},
      {L"<>/\\\":;?*|,=`", L"$$$$$$$$$$$$$"},
      {L"Work", L"Work"},
      {L"My Profile", L"My Profile"},
      {L"x$y.v2 [test] #1 'q' ~!@%^&()+{}", L"x$y.v2 [test] #1 'q' ~!@%^&()+{}"},
      {L"\u00c9t\u00e9 \u65e5\u672c", L"\u00c9t\u00e9 \u65e5\u672c"},
      {L"a..", L"a.."},
      {L".hidden", L".hidden"},
      {L"/", L"$"},
      {L"nul:", L"nul$"},  // no longer a device once the colon is gone
  };
  for (const auto& c : cases) EXPECT_EQ(FolderName(c.profile), c.folder) << c.profile;
}

TEST(ProfileFolderName, NamesThatWouldLeaveTheProfilesFolderGetADollar) {
  const NameCase cases[] = {
      {L".", L".$"},
      {L"..", L"..$"},
      {L"...", L"...$"},
      {L" ", L" $"},
      {L". .", L". .$"},
      {L"", L"$"},
      {L"NUL", L"$NUL"},
      {L"con", L"$con"},
      {L"Aux.txt", L"$Aux.txt"},
      {L"prn .x", L"$prn .x"},
      {L"COM1", L"$COM1"},
      {L"lpt9.log", L"$lpt9.log"},
      // Windows takes the superscript digits 1, 2 and 3 for the same devices.
      {L"COM\u00B9", L"$COM\u00B9"},
      {L"com\u00B2.txt", L"$com\u00B2.txt"},
      {L"LPT\u00B3", L"$LPT\u00B3"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderName(c.profile), c.folder) << "[" << c.profile << "]";
}

TEST(ProfileFolderName, NamesThatOnlyResembleDevicesStayAsTheyAre) {
  for (const wchar_t* name : {L"CONSOLE", L"COM10", L"COM0", L"LPT", L"NULL", L"xnul", L"my.nul", L"COMA",
                               L"COM\u2074", L"LPT\u00B9\u00B9"}) {
    EXPECT_EQ(FolderName(name), name);
  }
}

}  // namespace
