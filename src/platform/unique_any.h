#pragma once
// One small owner for every kind of Win32 handle: the alias names the kind,
// the traits say what "no handle" is and how it is closed.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <utility>

#include "platform/com_library.h"

namespace platform {

template <typename Traits>
class UniqueAny {
 public:
  using Type = typename Traits::Type;
  UniqueAny() noexcept : value_(Traits::Invalid()) {}
  explicit UniqueAny(Type value) noexcept : value_(value) {}
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;
  UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueAny() { reset(); }

  Type get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::Invalid(); }
  // For APIs that fill a handle through a pointer; closes the old one first.
  Type* put() noexcept {
    reset();
    return &value_;
  }
  Type release() noexcept { return std::exchange(value_, Traits::Invalid()); }
  void reset(Type value = Traits::Invalid()) noexcept {
    Type old = std::exchange(value_, value);
    if (old != Traits::Invalid()) Traits::Close(old);
  }

 private:
  Type value_;
};

template <typename T, auto CloseFn>
struct NullTraits {
  using Type = T;
  static constexpr T Invalid() noexcept { return T{}; }
  static void Close(T value) noexcept { CloseFn(value); }
};

template <typename T, auto CloseFn>
struct MinusOneTraits {
  using Type = T;
  static T Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(T value) noexcept { CloseFn(value); }
};

inline void CloseRegKey(HKEY key) noexcept { RegCloseKey(key); }
inline void CloseKernelHandle(HANDLE handle) noexcept { CloseHandle(handle); }
inline void CloseFind(HANDLE handle) noexcept { FindClose(handle); }
inline void ReleaseLibrary(HMODULE module) noexcept { FreeLibrary(module); }
inline void ReleaseLocal(HLOCAL memory) noexcept { LocalFree(memory); }
inline void ReleaseBstr(BSTR text) noexcept { com::FreeString(text); }

using UniqueHKey = UniqueAny<NullTraits<HKEY, CloseRegKey>>;
using UniqueHandle = UniqueAny<NullTraits<HANDLE, CloseKernelHandle>>;
using UniqueFileHandle = UniqueAny<MinusOneTraits<HANDLE, CloseKernelHandle>>;
using UniqueFindHandle = UniqueAny<MinusOneTraits<HANDLE, CloseFind>>;
using UniqueModule = UniqueAny<NullTraits<HMODULE, ReleaseLibrary>>;
using UniqueLocal = UniqueAny<NullTraits<HLOCAL, ReleaseLocal>>;
using UniqueBstr = UniqueAny<NullTraits<BSTR, ReleaseBstr>>;

// Owner of a COM interface pointer.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }
  Interface* get() const noexcept { return ptr_; }
  Interface* operator->() const noexcept { return ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  Interface** put() noexcept {
    reset();
    return &ptr_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  void reset() noexcept {
    if (ptr_) std::exchange(ptr_, nullptr)->Release();
  }

 private:
  Interface* ptr_ = nullptr;
};

// Owner of a VARIANT.
class UniqueVariant {
 public:
  UniqueVariant() noexcept { com::InitVariant(&value_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  ~UniqueVariant() { com::ClearVariant(&value_); }
  VARIANT& get() noexcept { return value_; }

 private:
  VARIANT value_;
};

}  // namespace platform
