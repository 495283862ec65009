// The launcher INI file's encoding as the trace and check mode report it.
#include <gtest/gtest.h>

#include <string>

#include "environment/ini_encoding.h"
#include "temp_folder.h"

namespace {

TEST(IniEncoding, TellsWhatTheSystemReadsCorrectly) {
  struct Case {
    std::string bytes;
    IniEncoding expected;
    bool readCorrectly;
  } cases[] = {
      {"", IniEncoding::kEmpty, true},
      {std::string("\xFF\xFE[\0S\0]\0", 8), IniEncoding::kUtf16, true},
      {"[Starter]\r\nPath=%2\r\n", IniEncoding::kAscii, true},
      {std::string("\xFE\xFF\0[\0S\0]", 8), IniEncoding::kUtf16BigEndian, false},
      {std::string("[\0S\0]\0", 6), IniEncoding::kUtf16WithoutBom, false},
      {"\xEF\xBB\xBF[Starter]\r\n", IniEncoding::kUtf8WithBom, false},
      {"[Starter]\r\n%4=Pr\xC3\xA4sentation\r\n", IniEncoding::kUtf8, false},
      {"[Starter]\r\n%4=\xE8\xAE\xBE\xE8\xAE", IniEncoding::kUtf8, false},  // a sequence cut by the end read
      {"[Starter]\r\n%4=Pr\xE4sentation\r\n", IniEncoding::kEightBit, false},
      {"[Starter]\r\n%4=\xC0\xAF\r\n", IniEncoding::kEightBit, false},  // an overlong form is no UTF-8
  };
  for (const auto& c : cases) {
    IniEncoding encoding = ClassifyIniBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(encoding, c.expected) << c.bytes;
    EXPECT_EQ(IsReadCorrectly(encoding), c.readCorrectly) << c.bytes;
  }
}

TEST(IniEncoding, ReadsTheFileItself) {
  testing_support::TempFolder folder(L"enc");
  testing_support::WriteUtf16File(folder / L"utf16.ini", L"[Starter]\r\n%4=Präsentation\r\n");
  testing_support::WriteTextFile(folder / L"utf8.ini", "[Starter]\r\n%4=Pr\xC3\xA4sentation\r\n");
  EXPECT_EQ(DetectIniEncoding((folder / L"utf16.ini").c_str()), IniEncoding::kUtf16);
  EXPECT_EQ(DetectIniEncoding((folder / L"utf8.ini").c_str()), IniEncoding::kUtf8);
  EXPECT_EQ(DetectIniEncoding((folder / L"missing.ini").c_str()), IniEncoding::kMissing);
  EXPECT_EQ(DetectIniEncoding(folder.path().c_str()), IniEncoding::kMissing);  // a folder is no file
}

}  // namespace
