// Stand-in for the OEM information library: new_IOemInfo hands out an object
// with a table of 18 operations whose answers come from [oem] of standin.ini.
// Every call that matters to the launcher's order is logged.
#include <windows.h>

#include <string>

#include "standin_common.h"

namespace {

HMODULE g_self = nullptr;

struct OemInfo {
  void* const* table;
  std::wstring company, product, user, registeredCompany;
  bool nullCompany = false;
  unsigned long version = 0;
};

OemInfo* Self(void* object) { return static_cast<OemInfo*>(object); }

void Unused(void*) {}
void Release(void* object) {
  standin::Log(g_self, L"oem.call", L"Release");
  delete Self(object);
}
const wchar_t* GetProductName(void* object) { return Self(object)->product.c_str(); }
void Shutdown(void*) { standin::Log(g_self, L"oem.call", L"Shutdown"); }
unsigned long GetVersion(void* object) { return Self(object)->version; }
const wchar_t* GetRegisteredUser(void* object) { return Self(object)->user.c_str(); }
const wchar_t* GetRegisteredCompany(void* object) { return Self(object)->registeredCompany.c_str(); }
const wchar_t* GetCompanyName(void* object) {
  return Self(object)->nullCompany ? nullptr : Self(object)->company.c_str();
}

void* const kTable[18] = {
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Release),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(GetProductName),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(Shutdown),       reinterpret_cast<void*>(GetVersion),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(GetRegisteredUser), reinterpret_cast<void*>(GetRegisteredCompany),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(GetCompanyName),
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = instance;
    standin::Log(g_self, L"oem.attach", L"loaded");
    // [oem] LoadModule: a module this library brings into the process (the
    // translation library, as a real one would).
    std::wstring extra = standin::Setting(g_self, L"oem", L"LoadModule");
    if (!extra.empty()) LoadLibraryW((standin::Folder(g_self) + L"\\" + extra).c_str());
  } else if (reason == DLL_PROCESS_DETACH) {
    standin::Log(g_self, L"oem.detach", reserved ? L"process exit" : L"FreeLibrary");
  }
  return TRUE;
}

extern "C" void* new_IOemInfo() {
  standin::Log(g_self, L"oem.call", L"new_IOemInfo");
  if (standin::SettingInt(g_self, L"oem", L"NullObject", 0)) return nullptr;
  auto* info = new OemInfo;
  info->table = kTable;
  info->company = standin::Setting(g_self, L"oem", L"Company", L"Acme");
  info->nullCompany = info->company == L"<null>";
  info->product = standin::Setting(g_self, L"oem", L"Product", L"Widget");
  info->user = standin::Setting(g_self, L"oem", L"User", L"Jane Doe");
  info->registeredCompany = standin::Setting(g_self, L"oem", L"RegisteredCompany", L"Doe Ltd");
  info->version = static_cast<unsigned long>(
      wcstoul(standin::Setting(g_self, L"oem", L"Version", L"0x00010017").c_str(), nullptr, 0));
  return info;
}
