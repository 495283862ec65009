#include "platform/com_apartment.h"

#include <objbase.h>

#include "platform/com_library.h"

namespace platform {

ComApartment::ComApartment() noexcept : status_(com::Initialize(COINIT_APARTMENTTHREADED)) {}

ComApartment::~ComApartment() {
  // Every successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize.
  if (SUCCEEDED(status_)) com::Uninitialize();
}

}  // namespace platform
