#pragma once
// Runs a program (the real launcher) the way a user or an installer would, as
// a debuggee: its full 32-bit exit code, its debug output lines, its standard
// output, and any message box it shows, which is read and dismissed.
#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::wstring program;                       // full path
  std::wstring arguments;                     // appended after the quoted program path
  std::wstring currentFolder;                 // empty: the test's own
  std::map<std::wstring, std::optional<std::wstring>> environment;  // nullopt removes a variable
  DWORD timeoutMs = 30000;
  // No standard output, error or input at all (an MSI custom action, a
  // scheduled task, Explorer): nothing the program writes can be read.
  bool withoutStandardHandles = false;
  // Polled while the program runs; return true once it has handled what it
  // waited for (a dialog, say). The fatal message box is handled by RunProgram.
  std::function<bool(DWORD processId)> poll;
};

struct RunResult {
  DWORD exitCode = 0;
  bool timedOut = false;
  bool boxShown = false;
  std::wstring boxCaption;
  std::wstring boxText;
  std::vector<std::wstring> debugLines;
  std::string standardOutput;
};

RunResult RunProgram(const RunOptions& options);

// The first top-level dialog ("#32770") of `processId` whose caption is
// `caption` (any caption when empty), or null.
HWND FindDialogOf(DWORD processId, const std::wstring& caption);
std::wstring WindowText(HWND window);
// A control's text, asked with a time limit; false when the program did not
// answer in time (it may be stopped at a debug event: poll again later).
// Never ask a debuggee's window with GetDlgItemTextW: that can wait forever.
bool TryControlText(HWND control, std::wstring& out);
// Child windows of a dialog with their class and text, in Z order.
std::vector<std::pair<std::wstring, std::wstring>> ChildTexts(HWND dialog);

}  // namespace testing_support
