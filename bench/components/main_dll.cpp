// The application's main DLL for the benchmark: it does nothing, so a start
// measures the launcher (or a floor program) and not an application. When
// BENCH_MEMORY_FILE names a file, RunAppW writes the process's peak working
// set and peak pagefile usage (bytes) into it: the state at the hand-off,
// after everything the launcher or the floor did before the application.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

extern "C" void SetStartScreenThreadId(unsigned long) {}

extern "C" int RunAppW(HINSTANCE, HINSTANCE, wchar_t*, int) {
  wchar_t file[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"BENCH_MEMORY_FILE", file, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 0;
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory))) return 0;
  if (FILE* out = _wfopen(file, L"w")) {
    std::fprintf(out, "%llu %llu\n", static_cast<unsigned long long>(memory.PeakWorkingSetSize),
                 static_cast<unsigned long long>(memory.PeakPagefileUsage));
    std::fclose(out);
  }
  return 0;
}
