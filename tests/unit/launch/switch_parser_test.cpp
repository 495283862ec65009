#include <gtest/gtest.h>

#include <string>

#include "launch/switch_parser.h"

namespace {

struct Switches {
  std::wstring profile, config, platform, dde;
};

Switches Parse(const std::wstring& argLine) {
  wchar_t profile[260] = {}, config[260] = {}, platform[260] = {}, dde[260] = {};
  ParseSwitches(argLine.c_str(), profile, config, platform, dde);
  return {profile, config, platform, dde};
}

struct Case {
  const wchar_t* argLine;
  Switches expected;
};

TEST(ParseSwitches, FollowsTheTokenizerRules) {
  const Case cases[] = {
      {L"", {}},
      {L"\"-p\" \"Office\" ", {L"Office", L"", L"", L""}},
      {L"\"-profiler\" \"Office\" ", {L"Office", L"", L"", L""}},  // -profiler selects p
      {L"\"-register\" \"X\" ", {L"", L"X", L"", L""}},            // -register selects r
      {L"\"-p\" ", {}},                                            // no value follows
      {L"\"-p\" \"-r\" \"cfg\" ", {L"", L"cfg", L"", L""}},
      {L"\"-p\" \"a\" \"-p\" \"b\" ", {L"b", L"", L"", L""}},
      {L"\"-pName\" \"next\" ", {L"next", L"", L"", L""}},
      {L"\"\" \"-p\" \"x\" ", {}},                                 // an empty argument ends the parse
      {L"\"/B\" \"x64\" \"/a\" \"Dde\" ", {L"", L"", L"x64", L"Dde"}},
      {L"\"-x\" \"value\" \"-\" \"v\" ", {}},                       // no field selected
      {L"\"loose\" \"-R\" \"Work=1\" ", {L"", L"Work=1", L"", L""}},
      {L"\"-p\" \"My Profile\" ", {L"My Profile", L"", L"", L""}},
      {L"\"-p\" \"a\"b\" ", {L"a", L"", L"", L""}},                // a quote inside splits the argument
  };
  for (const auto& c : cases) {
    Switches got = Parse(c.argLine);
    EXPECT_EQ(got.profile, c.expected.profile) << c.argLine;
    EXPECT_EQ(got.config, c.expected.config) << c.argLine;
    EXPECT_EQ(got.platform, c.expected.platform) << c.argLine;
    EXPECT_EQ(got.dde, c.expected.dde) << c.argLine;
  }
}

TEST(ParseSwitches, CutsLongValuesTo259Characters) {
  std::wstring longValue(1000, L'v');
  Switches got = Parse(L"\"-p\" \"" + longValue + L"\" \"-r\" \"cfg\" ");
  EXPECT_EQ(got.profile, std::wstring(259, L'v'));
  EXPECT_EQ(got.config, L"cfg");
}

}  // namespace
