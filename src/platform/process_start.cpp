#include "platform/process_start.h"

#include <windows.h>

#include "platform/text.h"

namespace platform {
namespace {

// PATH as it stands; empty when it is missing or memory fails.
HeapText ReadPath() noexcept {
  DWORD needed = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (needed == 0) return HeapText();
  HeapText value = AllocateText(needed);
  if (!value) return value;
  DWORD length = GetEnvironmentVariableW(L"PATH", value.get(), needed);
  if (length == 0 || length >= needed) return HeapText();
  return value;
}

// "<programFolder>;<system>;<windows>\System;<windows>;<PATH>".
HeapText ProgramSearchList(const wchar_t* programFolder) noexcept {
  wchar_t system[MAX_PATH] = {};
  wchar_t windows[MAX_PATH] = {};
  UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
  if (systemLength >= MAX_PATH) system[0] = L'\0';
  UINT windowsLength = GetWindowsDirectoryW(windows, MAX_PATH);
  if (windowsLength >= MAX_PATH) windows[0] = L'\0';
  HeapText path = ReadPath();
  size_t chars = text::Length(programFolder) + text::Length(system) + 2 * text::Length(windows) +
                 text::Length(path.get()) + 16;
  HeapText list = AllocateText(chars);
  if (!list) return list;
  text::Span out(list.get(), chars);
  text::Copy(out, programFolder);
  if (system[0]) {
    text::Append(out, L";");
    text::Append(out, system);
  }
  if (windows[0]) {
    text::Append(out, L";");
    text::Append(out, windows);
    text::Append(out, L"\\System;");
    text::Append(out, windows);
  }
  if (path && path.get()[0]) {
    text::Append(out, L";");
    text::Append(out, path.get());
  }
  return list;
}

}  // namespace

HeapText FindProgram(const wchar_t* programFolder, const wchar_t* fileName) noexcept {
  // An empty search list would make SearchPathW fall back to its default
  // places, the current folder among them.
  if (!programFolder || !programFolder[0]) return HeapText();
  HeapText list = ProgramSearchList(programFolder);
  if (!list) return list;
  DWORD needed = SearchPathW(list.get(), fileName, nullptr, 0, nullptr, nullptr);
  if (needed == 0) return HeapText();
  HeapText found = AllocateText(needed);
  if (!found) return found;
  DWORD length = SearchPathW(list.get(), fileName, nullptr, needed, found.get(), nullptr);
  if (length == 0 || length >= needed) return HeapText();
  return found;
}

unsigned long StartProcess(const wchar_t* application, const wchar_t* commandLine) noexcept {
  size_t chars = text::Length(commandLine) + 1;
  HeapText writable = AllocateText(chars);
  if (!writable) return 0;
  text::Copy(text::Span(writable.get(), chars), commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application, writable.get(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process)) {
    return 0;
  }
  UniqueHandle processHandle(process.hProcess);
  UniqueHandle threadHandle(process.hThread);
  return process.dwThreadId;
}

}  // namespace platform
