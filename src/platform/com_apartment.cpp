#include "platform/com_apartment.h"

#include <objbase.h>

namespace platform {

ComApartment::ComApartment() noexcept : status_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

ComApartment::~ComApartment() {
  // Every successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize.
  if (SUCCEEDED(status_)) CoUninitialize();
}

}  // namespace platform
