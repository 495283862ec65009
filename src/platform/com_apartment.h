#pragma once
// COM on the current thread for the lifetime of one object.
#include <windows.h>

namespace platform {

// Enters a single-threaded apartment and leaves it again at the end, so that
// whatever runs on the thread afterwards chooses its apartment freely. A
// thread that already has an apartment keeps it and is left as it was.
class ComApartment {
 public:
  ComApartment() noexcept;
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment();

  // The result of the initialisation: S_OK or S_FALSE (entered, undone at the
  // end), RPC_E_CHANGED_MODE (the thread's own apartment is used), or a failure.
  HRESULT status() const noexcept { return status_; }

 private:
  HRESULT status_;
};

}  // namespace platform
