#pragma once
#include <cstddef>

namespace platform {

// Reserves `bytes` of address space at an address of the system's choice
// (MEM_RESERVE, PAGE_READWRITE); never released. Tests count the calls through
// the seam: a million real reservations are more than the test bench can hold.
using ReserveFn = void (*)(size_t bytes);
void ReserveAddressSpace(size_t bytes) noexcept;
void SetReserveAddressSpaceForTesting(ReserveFn fn) noexcept;

}  // namespace platform
