// Check mode names what the launcher never reads in its INI file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment/ini_names_check.h"
#include "temp_folder.h"
#include "trace_capture.h"

using testing_support::Dump;
using testing_support::HasLine;
using testing_support::TempFolder;
using testing_support::TraceCapture;

namespace {

TEST(CheckIniNames, NamesEveryUnknownSectionAndKeyWithTheNearestKnownName) {
  TempFolder folder(L"names");
  const std::wstring ini = folder / L"app.ini";
  testing_support::WriteUtf16File(ini,
                                  L"[Strater]\r\nPath=%2\r\n"
                                  L"[starter]\r\nPathPrefix=%2\\bin\r\n%4=Tools\r\nPathSufix=x\r\n"
                                  L"[\\Configuration]\r\nnPlat=sx64\r\nPlatform=sx64\r\n"
                                  L"[\\Configuration\\nPlat\\x64]\r\nDri=sx64\r\nMcDataDir=sdata\r\n"
                                  L"[\\PreLoadedModules]\r\nanything.dll=goes\r\n"
                                  L"[\\SelfRegModule]\r\nplugins.dll\r\n"
                                  L"[Comments]\r\nx=y\r\n");
  TraceCapture capture(true);
  unsigned warnings = CheckIniNames(ini.c_str());
  auto lines = capture.Lines();
  EXPECT_EQ(warnings, 6u) << Dump(lines);
  EXPECT_EQ(capture.problems(), 6u);
  const std::wstring expected[] = {
      L"INI file: section [Strater] is not read by the launcher; did you mean [Starter]?",
      L"INI file: key PathSufix= of [starter] is not read by the launcher; did you mean PathSuffix=?",
      L"INI file: key Platform= of [\\Configuration] is not read by the launcher",
      L"INI file: key Dri= of [\\Configuration\\nPlat\\x64] is not read by the launcher; did you mean Dir=?",
      L"INI file: section [\\SelfRegModule] is not read by the launcher; did you mean [\\SelfRegModules]?",
      L"INI file: section [Comments] is not read by the launcher",
  };
  for (const auto& line : expected) EXPECT_TRUE(HasLine(lines, line)) << testing_support::Narrow(line) << Dump(lines);
}

TEST(CheckIniNames, ASoundFileHasNoWarning) {
  TempFolder folder(L"names");
  const std::wstring ini = folder / L"app.ini";
  testing_support::WriteUtf16File(ini, L"[Starter]\r\nPath=%2;%2\\%5\r\n%8=x\r\n[\\Configuration]\r\nnPlat=sx64\r\n"
                                       L"[\\Configuration\\nPlat\\x64]\r\nDir=sx64\r\n[\\UserData\\CopyToAppData]\r\n"
                                       L"AppData\r\n");
  TraceCapture capture(true);
  EXPECT_EQ(CheckIniNames(ini.c_str()), 0u);
  EXPECT_EQ(capture.problems(), 0u);
}

}  // namespace
