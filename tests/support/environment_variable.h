#pragma once
// The test process's own environment variables.
#include <optional>
#include <string>

namespace testing_support {

// nullopt when the variable is not set.
std::optional<std::wstring> Variable(const wchar_t* name);
// Sets both the C library's and the system's copy; nullopt removes the variable.
void SetVariable(const wchar_t* name, const std::optional<std::wstring>& value);

}  // namespace testing_support
