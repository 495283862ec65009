#include "platform/process_start.h"

#include <windows.h>

#include "platform/heap_text.h"
#include "platform/text.h"
#include "platform/unique_any.h"

namespace platform {

unsigned long StartProcess(const wchar_t* application, const wchar_t* commandLine, unsigned long* error,
                           UniqueHandle* process) noexcept {
  size_t chars = text::Length(commandLine) + 1;
  HeapText writable = AllocateText(chars);
  if (!writable) {
    if (error) *error = ERROR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  text::Copy(text::Span(writable.get(), chars), commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(application, writable.get(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &started)) {
    if (error) *error = GetLastError();
    return 0;
  }
  UniqueHandle processHandle(started.hProcess);
  UniqueHandle threadHandle(started.hThread);
  if (process) *process = std::move(processHandle);
  return started.dwThreadId;
}

}  // namespace platform
