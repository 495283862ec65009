#pragma once
// A temporary folder of stand-in self-registering modules, their settings
// and their log of calls.
#include <windows.h>

#include <string>
#include <vector>

#include "installation.h"
#include "temp_folder.h"

namespace testing_support {

class ModuleFolder {
 public:
  const std::wstring& path() const { return folder_.path(); }
  std::wstring operator/(const std::wstring& relative) const { return folder_ / relative; }

  // Copies the stand-in variant ("full", "install", "install_register",
  // "servers", "none") in as `fileName` (which may hold folders).
  void Add(const std::wstring& variant, const std::wstring& fileName) {
    CopyFileTo(BinFolder() + L"\\standin_selfreg_" + variant + L".dll", folder_ / fileName);
  }

  // A setting of the module whose file name is `module` ("Install4", "Register", ...).
  void Set(const std::wstring& module, const std::wstring& key, const std::wstring& value) {
    WritePrivateProfileStringW(module.c_str(), key.c_str(), value.c_str(), (folder_ / L"standin.ini").c_str());
  }

  // The calls of all modules in this folder (or its subfolder `sub`, as the
  // stand-ins log beside themselves), in order, with the launcher's path
  // shown as <launcher>.
  std::vector<std::wstring> Calls(const std::wstring& sub = L"") const {
    std::wstring log = sub.empty() ? folder_ / L"standin.log" : folder_ / (sub + L"\\standin.log");
    std::vector<std::wstring> calls = Report::Read(log).All("selfreg.call");
    std::wstring launcher = L"\"" + LauncherPath() + L"\"";
    for (auto& call : calls) {
      for (size_t at = 0; (at = call.find(launcher, at)) != std::wstring::npos;) call.replace(at, launcher.size(), L"<launcher>");
    }
    return calls;
  }

  // The path every entry point must receive first: this test program's own.
  static std::wstring LauncherPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
  }

 private:
  TempFolder folder_{L"reg"};
};

}  // namespace testing_support
