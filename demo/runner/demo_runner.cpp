// Runs a program for the demo the way a user would start it, and keeps the
// demo from ever hanging on a dialog: any dialog the program shows is read,
// printed and dismissed after a short time. Prints the program's full exit code.
//
//   demo_runner.exe <milliseconds a dialog may stay> <program> [arguments...]
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

struct Search {
  DWORD processId;
  std::vector<HWND> dialogs;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (owner == search->processId && wcscmp(className, L"#32770") == 0 && IsWindowVisible(window)) {
    search->dialogs.push_back(window);
  }
  return TRUE;
}

std::wstring TextOf(HWND window) {
  wchar_t text[4096] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, &copied);
  return text;
}

void Print(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
  fwrite(utf8.data(), 1, utf8.size(), stdout);
  fflush(stdout);
}

// The dialog's caption and every text in it, one per line.
void PrintDialog(HWND dialog) {
  std::wstring report = L"dialog \"" + TextOf(dialog) + L"\":\n";
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    std::wstring text = TextOf(child);
    if (text.empty()) continue;
    for (size_t at = 0; (at = text.find(L'\n', at)) != std::wstring::npos; at += 5) text.replace(at, 1, L"\n    ");
    report += L"  | " + text + L"\n";
  }
  Print(report);
}

std::wstring Quoted(const wchar_t* argument) { return L"\"" + std::wstring(argument) + L"\""; }

}  // namespace

int wmain() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count < 3) {
    fputs("usage: demo_runner <dialog milliseconds> <program> [arguments...]\n", stderr);
    return 2;
  }
  DWORD dialogMs = static_cast<DWORD>(_wtoi(arguments[1]));
  std::wstring commandLine = Quoted(arguments[2]);
  for (int i = 3; i < count; ++i) commandLine += L" " + std::wstring(arguments[i]);
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(arguments[2], writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
    return 2;
  }
  LocalFree(arguments);

  std::set<HWND> printed;
  std::vector<std::pair<HWND, ULONGLONG>> seen;
  while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
    Search search{process.dwProcessId, {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
    for (HWND dialog : search.dialogs) {
      bool known = false;
      for (auto& [window, since] : seen) {
        if (window != dialog) continue;
        known = true;
        if (GetTickCount64() - since < dialogMs) break;
        if (printed.insert(dialog).second) {
          PrintDialog(dialog);
          Print(L"  (dismissed by the demo)\n");
          PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        } else {
          PostMessageW(dialog, WM_CLOSE, 0, 0);  // one that ignores OK
        }
        since = GetTickCount64();
      }
      if (!known) seen.emplace_back(dialog, GetTickCount64());
    }
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  printf("exit code: %ld (0x%08lX)\n", static_cast<long>(exitCode), exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
