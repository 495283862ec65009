// The OEM information library for the benchmark: one object with fixed answers.
#include <windows.h>

namespace {

struct OemInfo {
  void* const* table;
};

void Unused(void*) {}
const wchar_t* ProductName(void*) { return L"Bench"; }
unsigned long Version(void*) { return 0x00010017; }  // 23.1
const wchar_t* RegisteredUser(void*) { return L"Bench User"; }
const wchar_t* RegisteredCompany(void*) { return L"Bench Ltd"; }
const wchar_t* CompanyName(void*) { return L"Bench Company"; }

void* const kTable[18] = {
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(ProductName),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Version),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(RegisteredUser), reinterpret_cast<void*>(RegisteredCompany),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(Unused),
    reinterpret_cast<void*>(Unused),         reinterpret_cast<void*>(CompanyName),
};

OemInfo g_info{kTable};

}  // namespace

extern "C" void* new_IOemInfo() { return &g_info; }
