#include "environment_variable.h"

#include <windows.h>

#include <cstdlib>

namespace testing_support {

std::optional<std::wstring> Variable(const wchar_t* name) {
  DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), needed));
  return value;
}

void SetVariable(const wchar_t* name, const std::optional<std::wstring>& value) {
  _wputenv((std::wstring(name) + L"=" + value.value_or(L"")).c_str());
}

}  // namespace testing_support
