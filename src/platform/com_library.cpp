#include "platform/com_library.h"

#include "platform/system_library.h"

namespace platform::com {
namespace {

// Kept for the process's life once loaded: COM keeps state of its own in them.
OnDemandLibrary g_ole32(L"ole32.dll");
OnDemandLibrary g_oleaut32(L"oleaut32.dll");

using InitializeFn = HRESULT(WINAPI*)(void* reserved, DWORD model);
using UninitializeFn = void(WINAPI*)();
using CreateInstanceFn = HRESULT(WINAPI*)(REFCLSID classId, IUnknown* outer, DWORD context, REFIID interfaceId,
                                          void** object);
using AllocStringFn = BSTR(WINAPI*)(const OLECHAR* text);
using FreeStringFn = void(WINAPI*)(BSTR text);
using VariantFn = HRESULT(WINAPI*)(VARIANTARG* value);
using VariantInitFn = void(WINAPI*)(VARIANTARG* value);

}  // namespace

HRESULT Initialize(DWORD model) noexcept {
  auto initialize = FindSystemExport<InitializeFn>(g_ole32, "CoInitializeEx");
  return initialize ? initialize(nullptr, model) : MissingExportResult();
}

void Uninitialize() noexcept {
  if (auto uninitialize = FindSystemExport<UninitializeFn>(g_ole32, "CoUninitialize")) uninitialize();
}

HRESULT CreateInstance(const CLSID& classId, DWORD context, const IID& interfaceId, void** object) noexcept {
  *object = nullptr;
  auto create = FindSystemExport<CreateInstanceFn>(g_ole32, "CoCreateInstance");
  return create ? create(classId, nullptr, context, interfaceId, object) : MissingExportResult();
}

BSTR AllocString(const wchar_t* text) noexcept {
  auto alloc = FindSystemExport<AllocStringFn>(g_oleaut32, "SysAllocString");
  return alloc ? alloc(text) : nullptr;
}

void FreeString(BSTR text) noexcept {
  if (!text) return;
  if (auto free = FindSystemExport<FreeStringFn>(g_oleaut32, "SysFreeString")) free(text);
}

void InitVariant(VARIANT* value) noexcept {
  if (auto init = FindSystemExport<VariantInitFn>(g_oleaut32, "VariantInit")) {
    init(value);
  } else {
    V_VT(value) = VT_EMPTY;
  }
}

void ClearVariant(VARIANT* value) noexcept {
  if (auto clear = FindSystemExport<VariantFn>(g_oleaut32, "VariantClear")) clear(value);
}

}  // namespace platform::com
