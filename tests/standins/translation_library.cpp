// Stand-in for the translation library "csicore.dll" (install it under that
// name). Logs every call; its answers come from [csicore] of standin.ini:
//   Call<n>   the translation returned by the n-th Supp_Translate call ("\n"
//             stands for a line feed; "<null>" returns null)
//   Prefix    otherwise the translation is Prefix + source; without it, null
#include <windows.h>

#include <deque>
#include <string>

#include "standin_common.h"

namespace {

HMODULE g_self = nullptr;
int g_translateCalls = 0;
std::deque<std::wstring> g_answers;  // stay in place until the process ends

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::wstring::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

extern "C" int SuppInit(const wchar_t* translationFilePath) {
  standin::Log(g_self, L"csicore.init", translationFilePath ? translationFilePath : L"<null>");
  return 1;
}

extern "C" const wchar_t* SuppTranslate(const wchar_t* source) {
  int call = ++g_translateCalls;
  std::wstring original = source ? source : L"";
  standin::Log(g_self, L"csicore.translate", Replaced(original, L"\n", L"\\n"));
  std::wstring answer = standin::Setting(g_self, L"csicore", (L"Call" + std::to_wstring(call)).c_str());
  if (answer == L"<null>") return nullptr;
  if (answer.empty()) {
    std::wstring prefix = standin::Setting(g_self, L"csicore", L"Prefix");
    if (prefix.empty()) return nullptr;
    answer = prefix + original;
  }
  g_answers.push_back(Replaced(answer, L"\\n", L"\n"));
  return g_answers.back().c_str();
}
