#pragma once
// The COM and OLE Automation calls the start screen's parameter file needs,
// taken from ole32 and oleaut32 of the system folder on first use: a start
// that writes no parameter file maps neither library.
#include <windows.h>
#include <oaidl.h>

namespace platform::com {

// CoInitializeEx / CoUninitialize; a missing ole32 answers a failure.
HRESULT Initialize(DWORD model) noexcept;
void Uninitialize() noexcept;
// CoCreateInstance; a missing ole32 answers a failure and no object.
HRESULT CreateInstance(const CLSID& classId, DWORD context, const IID& interfaceId, void** object) noexcept;

// SysAllocString / SysFreeString; a missing oleaut32 allocates nothing.
BSTR AllocString(const wchar_t* text) noexcept;
void FreeString(BSTR text) noexcept;
// VariantInit / VariantClear. Without oleaut32 a variant is still made empty.
void InitVariant(VARIANT* value) noexcept;
void ClearVariant(VARIANT* value) noexcept;

}  // namespace platform::com
