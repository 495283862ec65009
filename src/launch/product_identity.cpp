#include "launch/product_identity.h"

#include "environment/module_resolution.h"
#include "platform/modules.h"

namespace oem {

const wchar_t* Text(IOemInfo* info, Slot slot) {
  using Fn = const wchar_t*(__cdecl*)(IOemInfo*);
  return reinterpret_cast<Fn>(info->table[slot])(info);
}

unsigned long Version(IOemInfo* info) {
  using Fn = unsigned long(__cdecl*)(IOemInfo*);
  return reinterpret_cast<Fn>(info->table[kGetVersion])(info);
}

void Call(IOemInfo* info, Slot slot) {
  using Fn = void(__cdecl*)(IOemInfo*);
  reinterpret_cast<Fn>(info->table[slot])(info);
}

}  // namespace oem

// Placeholder: loads the library and the object when both are there.
void LoadProductIdentity(LaunchContext& context) {
  context.oemLibrary = LoadModuleSafely(context.oemLibraryPath);
  using Factory = IOemInfo*(__cdecl*)();
  if (auto factory = reinterpret_cast<Factory>(platform::FindExport(context.oemLibrary, "new_IOemInfo"))) {
    context.oemInfo = factory();
  }
}

void FormProductKey(LaunchContext&) {}

void FormVersionText(IOemInfo*, text::Span out) { text::Clear(out); }

void CloseProductIdentity(LaunchContext& context) {
  if (context.oemInfo) {
    oem::Call(context.oemInfo, oem::kShutdown);
    oem::Call(context.oemInfo, oem::kRelease);
  }
  if (context.oemLibrary) platform::ReleaseModule(context.oemLibrary);
}
