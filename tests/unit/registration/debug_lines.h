#pragma once
// Catches what the code under test writes with OutputDebugStringW, in this
// process. Without a debugger the system raises a printing exception for
// every call; a first vectored handler takes the text and lets the call
// return, as a debugger would.
#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

class DebugLines {
 public:
  DebugLines() : handler_(AddVectoredExceptionHandler(1, Capture)) { current_ = &pieces_; }
  ~DebugLines() {
    RemoveVectoredExceptionHandler(handler_);
    current_ = nullptr;
  }
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;

  // One entry per OutputDebugStringW call.
  const std::vector<std::wstring>& pieces() const { return pieces_; }

 private:
  static constexpr DWORD kWidePrint = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C (Windows 10 and later)

  static LONG CALLBACK Capture(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (!current_ || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    if (record->ExceptionCode == kWidePrint) {
      current_->push_back(reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]));
    } else if (record->ExceptionCode == DBG_PRINTEXCEPTION_C) {
      // Wine passes every line on in this narrow form only.
      std::string narrow = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      current_->push_back(std::wstring(narrow.begin(), narrow.end()));
    } else {
      return EXCEPTION_CONTINUE_SEARCH;
    }
    return EXCEPTION_CONTINUE_EXECUTION;
  }

  static inline std::vector<std::wstring>* current_ = nullptr;
  PVOID handler_;
  std::vector<std::wstring> pieces_;
};

// The pieces `fn` writes, one per call. Taken before any expectation runs:
// a failing expectation writes to the debugger channel too.
template <typename Fn>
std::vector<std::wstring> DebugOutputOf(Fn&& fn) {
  DebugLines debug;
  fn();
  return debug.pieces();
}

}  // namespace testing_support
