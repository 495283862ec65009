// The in-Wine runner of the benchmark: starts a launcher-side program and a
// floor program in alternation, N pairs after one warm-up run of each, and
// prints the medians of their wall times, the median of the paired ratios and
// the medians of their peak memory.
//
//   bench_runner.exe --pairs N --launcher "<command line>" --floor "<command line>"
//                    [--cwd <folder>] [--clear <folder>]... [--raw <file>] [--desktop no]
//
// --clear empties a folder before every run of either side (not timed), for
// the first-start mirror. Output: one line
//   ok <launcher ms> <floor ms> <ratio> <launcher peak WS KiB> <floor peak WS KiB>
//      <launcher peak pagefile KiB> <floor peak pagefile KiB>
// or "failed <reason>". Wall time runs from CreateProcessW to the end of the
// process. The peak figures are read with GetProcessMemoryInfo after the
// process ended; Wine mostly answers zero for a process that has ended (its
// Unix process is gone), so the benchmark's main DLL writes its process's
// peaks at RunAppW into the file named by BENCH_MEMORY_FILE, and where that
// file was written its figures are used (the same point for both sides).
//
// The runner keeps a hidden window open for the whole run: under Wine the
// first process that touches the display otherwise waits for Wine to start a
// desktop process (about 0.2 s), which on Windows always exists. "--desktop no"
// leaves it out, to show that wait.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Sample {
  double ms = 0;
  double peakWorkingSetKiB = 0;
  double peakPagefileKiB = 0;
};

struct Options {
  int pairs = 10;
  std::wstring launcher;
  std::wstring floor;
  std::wstring cwd;
  std::wstring raw;
  std::vector<std::wstring> clear;
  std::wstring memoryFile;  // BENCH_MEMORY_FILE of the children
  bool keepDesktop = true;
};

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::wstring name = argv[i];
    const wchar_t* value = argv[i + 1];
    if (name == L"--pairs") options.pairs = _wtoi(value);
    else if (name == L"--launcher") options.launcher = value;
    else if (name == L"--floor") options.floor = value;
    else if (name == L"--cwd") options.cwd = value;
    else if (name == L"--raw") options.raw = value;
    else if (name == L"--clear") options.clear.push_back(value);
    else if (name == L"--desktop") options.keepDesktop = std::wstring(value) != L"no";
    else return false;
  }
  return options.pairs > 0 && !options.launcher.empty() && !options.floor.empty();
}

// Everything inside `folder`, the folder itself kept.
void EmptyFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      EmptyFolder(path);
      RemoveDirectoryW(path.c_str());
    } else {
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

// The peaks the main DLL wrote at the hand-off (KiB); false when none.
bool ReadHandOffPeaks(const std::wstring& file, Sample& sample) {
  FILE* in = _wfopen(file.c_str(), L"r");
  if (!in) return false;
  unsigned long long workingSet = 0, pagefile = 0;
  bool read = std::fscanf(in, "%llu %llu", &workingSet, &pagefile) == 2;
  std::fclose(in);
  if (!read) return false;
  sample.peakWorkingSetKiB = workingSet / 1024.0;
  sample.peakPagefileKiB = pagefile / 1024.0;
  return true;
}

bool RunOnce(const Options& options, const std::wstring& commandLine, Sample& sample) {
  for (const std::wstring& folder : options.clear) EmptyFolder(folder);
  DeleteFileW(options.memoryFile.c_str());
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      options.cwd.empty() ? nullptr : options.cwd.c_str(), &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  QueryPerformanceCounter(&end);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  if (!ReadHandOffPeaks(options.memoryFile, sample) && GetProcessMemoryInfo(process.hProcess, &memory, sizeof(memory))) {
    sample.peakWorkingSetKiB = memory.PeakWorkingSetSize / 1024.0;
    sample.peakPagefileKiB = memory.PeakPagefileUsage / 1024.0;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  sample.ms = (end.QuadPart - begin.QuadPart) * 1000.0 / frequency.QuadPart;
  return exitCode == 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A window that is never shown: it keeps this process, and so Wine's desktop
// process, connected to the display for the whole run.
HWND KeepDesktopAlive() {
  HWND window = CreateWindowExW(0, L"STATIC", L"bench runner", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  HDC screen = GetDC(nullptr);
  if (screen) ReleaseDC(nullptr, screen);
  return window;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::printf("failed usage\n");
    return 2;
  }
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  options.memoryFile = std::wstring(temp) + L"bench_memory_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  SetEnvironmentVariableW(L"BENCH_MEMORY_FILE", options.memoryFile.c_str());
  HWND window = options.keepDesktop ? KeepDesktopAlive() : nullptr;
  Sample warmUp;
  if (!RunOnce(options, options.launcher, warmUp)) {
    std::printf("failed launcher\n");
    return 1;
  }
  if (!RunOnce(options, options.floor, warmUp)) {
    std::printf("failed floor\n");
    return 1;
  }
  std::vector<Sample> launcher(options.pairs), floor(options.pairs);
  for (int i = 0; i < options.pairs; ++i) {
    // Alternate which side runs first, so neither always follows the other.
    bool ok = i % 2 == 0 ? RunOnce(options, options.launcher, launcher[i]) && RunOnce(options, options.floor, floor[i])
                         : RunOnce(options, options.floor, floor[i]) && RunOnce(options, options.launcher, launcher[i]);
    if (!ok) {
      std::printf("failed pair %d\n", i);
      return 1;
    }
  }
  std::vector<double> launcherMs, floorMs, ratios, launcherWs, floorWs, launcherPf, floorPf;
  for (int i = 0; i < options.pairs; ++i) {
    launcherMs.push_back(launcher[i].ms);
    floorMs.push_back(floor[i].ms);
    ratios.push_back(launcher[i].ms / floor[i].ms);
    launcherWs.push_back(launcher[i].peakWorkingSetKiB);
    floorWs.push_back(floor[i].peakWorkingSetKiB);
    launcherPf.push_back(launcher[i].peakPagefileKiB);
    floorPf.push_back(floor[i].peakPagefileKiB);
  }
  if (!options.raw.empty()) {
    if (FILE* out = _wfopen(options.raw.c_str(), L"a")) {
      for (int i = 0; i < options.pairs; ++i) {
        std::fprintf(out, "%d %.3f %.3f %.0f %.0f %.0f %.0f\n", i, launcher[i].ms, floor[i].ms,
                     launcher[i].peakWorkingSetKiB, floor[i].peakWorkingSetKiB, launcher[i].peakPagefileKiB,
                     floor[i].peakPagefileKiB);
      }
      std::fclose(out);
    }
  }
  std::printf("ok %.1f %.1f %.3f %.0f %.0f %.0f %.0f\n", Median(launcherMs), Median(floorMs), Median(ratios),
              Median(launcherWs), Median(floorWs), Median(launcherPf), Median(floorPf));
  DeleteFileW(options.memoryFile.c_str());
  if (window) DestroyWindow(window);
  return 0;
}
