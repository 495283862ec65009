#include <gtest/gtest.h>

#include <string>

#include "launch/main_dll_search.h"

namespace {

TEST(TranslationFilePath, ReplacesTheLastDotAnywhereInThePath) {
  struct Case {
    const wchar_t* mainDllPath;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\App\\velmar.dll", L"C:\\App\\velmar.wld"},
      {L"C:\\App.v2\\main", L"C:\\App.wld"},  // no dot in the name: the folder's dot decides
      {L"main", L"main.wld"},
      {L"C:\\App\\my.tool.dll", L"C:\\App\\my.tool.wld"},
  };
  for (const auto& c : cases) {
    wchar_t out[520];
    FormTranslationFilePath(c.mainDllPath, out);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(TranslationFilePath, AFullBufferStillEndsInTheExtension) {
  std::wstring path(519, L'a');
  wchar_t out[520];
  FormTranslationFilePath(path.c_str(), out);
  std::wstring result = out;
  EXPECT_EQ(result.size(), 519u);
  EXPECT_TRUE(result.ends_with(L".wld"));
}

}  // namespace
