#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/command_line.h"
#include "launch/main_dll_handoff.h"
#include "platform/environment.h"
#include "platform/memory.h"

namespace {

std::wstring ArgLineOf(std::vector<std::wstring> args) {
  args.insert(args.begin(), L"launcher.exe");
  std::vector<wchar_t*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  LaunchContext context;
  EXPECT_TRUE(BuildArgLine(argv.data(), static_cast<int>(argv.size()), context));
  size_t expected = 1;
  for (size_t i = 1; i < args.size(); ++i) expected += args[i].size() + 3;
  EXPECT_EQ(context.argLineCapacity, expected);
  return context.argLine.get();
}

TEST(ArgLine, RequotesEachArgumentUnchanged) {
  struct Case {
    std::vector<std::wstring> args;
    std::wstring expected;
  } cases[] = {
      {{}, L""},
      {{L"a b", L"c"}, L"\"a b\" \"c\" "},
      {{L"C:\\dir\\"}, L"\"C:\\dir\\\" "},                 // trailing backslash kept
      {{L"say \"hi\""}, L"\"say \"hi\"\" "},               // quotes copied, not escaped
      {{L"-p", L"My Profile"}, L"\"-p\" \"My Profile\" "},
      {{L""}, L"\"\" "},
  };
  for (const auto& c : cases) EXPECT_EQ(ArgLineOf(c.args), c.expected);
}

TEST(FinalCommandLine, AppendsTheIniPathAfterTwoSpacesOrOne) {
  auto line = ComposeFinalCommandLine(L"\"a\" ", 5, L"C:\\App\\v.ini");
  EXPECT_STREQ(line.get(), L"\"a\"  /_CSIniFileName_:\"C:\\App\\v.ini\"");
  auto bare = ComposeFinalCommandLine(L"", 1, L"C:\\App\\v.ini");
  EXPECT_STREQ(bare.get(), L" /_CSIniFileName_:\"C:\\App\\v.ini\"");
  // A capacity that cannot be doubled into bytes is refused, not wrapped.
  EXPECT_FALSE(ComposeFinalCommandLine(L"", SIZE_MAX - 10, L"x"));
}

int g_reservations = 0;
void CountReservation(size_t bytes) {
  EXPECT_EQ(bytes, 4096u);
  ++g_reservations;
}

struct OptionCase {
  std::vector<std::wstring> args;
  bool registerMode;
  bool unregisterMode;
  bool profiler;
  bool reserve;
};

TEST(OptionScan, CountsAnOptionOnlyWhereItBeginsAnArgument) {
  platform::SetReserveAddressSpaceForTesting(CountReservation);
  const OptionCase cases[] = {
      {{}, false, false, false, false},
      {{L"-register"}, true, false, false, false},
      {{L"/REGISTER"}, true, false, false, false},
      {{L"-registerAll"}, true, false, false, false},
      {{L"-Register"}, false, false, false, false},
      {{L"x-registerx"}, false, false, false, false},
      {{L"-unregister"}, false, true, false, false},  // holds no register form at its start
      {{L"/UNREGISTER"}, false, true, false, false},
      {{L"-register", L"-unregister"}, true, true, false, false},
      {{L"-profiler"}, false, false, true, false},
      {{L"-profiler", L"Office"}, false, false, true, false},
      {{L"C:\\-profiler\\x"}, false, false, false, false},
      {{L"/4GB"}, false, false, false, true},
      {{L"/4gb"}, false, false, false, false},
      // Documents and addresses that hold an option text further in.
      {{L"D:\\plans\\site-unregistered\\lot4.dwg"}, false, false, false, false},
      {{L"https://example.com/register/form"}, false, false, false, false},
      {{L"C:\\x/4GB"}, false, false, false, false},
      // An argument holding a quote would split differently if the line were
      // read again: the argument itself decides.
      {{L"a\" -register"}, false, false, false, false},
      {{L"", L"-register"}, true, false, false, false},  // the empty argument ends switches, not options
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> args = c.args;
    args.insert(args.begin(), L"launcher.exe");
    std::vector<wchar_t*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    std::wstring shown;
    for (const auto& arg : c.args) shown += L"[" + arg + L"]";

    platform::PutEnvironment(L"KTPROFILER=");
    g_reservations = 0;
    LaunchContext context;
    ASSERT_TRUE(BuildArgLine(argv.data(), static_cast<int>(argv.size()), context));
    ScanOptions(context);
    wchar_t profiler[8];
    bool profilerSet = platform::ReadEnvironment(L"KTPROFILER", profiler) > 0;
    EXPECT_EQ(context.registerMode, c.registerMode) << shown;
    EXPECT_EQ(context.unregisterMode, c.unregisterMode) << shown;
    EXPECT_EQ(profilerSet, c.profiler) << shown;
    if (profilerSet) {
      EXPECT_STREQ(profiler, L"1");
    }
    EXPECT_EQ(g_reservations, c.reserve ? 0x100000 : 0) << shown;
  }
  platform::SetReserveAddressSpaceForTesting(nullptr);
}

}  // namespace
