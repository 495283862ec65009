#include "platform/memory.h"

#include <windows.h>

namespace platform {
namespace {

void ReserveForReal(size_t bytes) { VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_READWRITE); }

ReserveFn g_reserve = ReserveForReal;

}  // namespace

void ReserveAddressSpace(size_t bytes) noexcept { g_reserve(bytes); }
void SetReserveAddressSpaceForTesting(ReserveFn fn) noexcept { g_reserve = fn ? fn : ReserveForReal; }

}  // namespace platform
