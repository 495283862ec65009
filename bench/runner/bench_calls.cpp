// Costs of single file-system calls on this platform, per file of a shipped
// tree: what a mirror pays for each way of learning about a file. Prints one
// line per call, the median of three passes over the tree:
//   bench_calls.exe <folder>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> g_files;
std::vector<std::wstring> g_folders;

void List(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      g_folders.push_back(folder + L"\\" + name);
      List(folder + L"\\" + name);
    } else {
      g_files.push_back(folder + L"\\" + name);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return counter.QuadPart * 1000.0 / frequency.QuadPart;
}

HANDLE OpenForData(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

struct Call {
  const char* name;
  bool perFolder;
  void (*run)(const std::wstring& path);
};

const Call kCalls[] = {
    {"GetFileAttributesW (an existence test)", false, [](const std::wstring& p) { GetFileAttributesW(p.c_str()); }},
    {"GetFileAttributesExW (size and last-write time, no open)", false,
     [](const std::wstring& p) {
       WIN32_FILE_ATTRIBUTE_DATA data;
       GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data);
     }},
    {"CreateFileW + CloseHandle", false, [](const std::wstring& p) { CloseHandle(OpenForData(p)); }},
    {"CreateFileW + GetFileSize + GetFileTime + CloseHandle", false,
     [](const std::wstring& p) {
       HANDLE file = OpenForData(p);
       DWORD high = 0;
       GetFileSize(file, &high);
       FILETIME created, accessed, written;
       GetFileTime(file, &created, &accessed, &written);
       CloseHandle(file);
     }},
    {"CreateFileW + GetFileSize + GetFileInformationByHandle + CloseHandle", false,
     [](const std::wstring& p) {
       HANDLE file = OpenForData(p);
       DWORD high = 0;
       GetFileSize(file, &high);
       BY_HANDLE_FILE_INFORMATION info;
       GetFileInformationByHandle(file, &info);
       CloseHandle(file);
     }},
    {"folder: CreateFileW (backup semantics) + GetFileInformationByHandle", true,
     [](const std::wstring& p) {
       HANDLE folder = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
       BY_HANDLE_FILE_INFORMATION info;
       GetFileInformationByHandle(folder, &info);
       CloseHandle(folder);
     }},
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  std::vector<double> listing;
  for (int pass = 0; pass < 3; ++pass) {
    g_files.clear();
    g_folders.clear();
    double begin = Now();
    List(argv[1]);
    listing.push_back((Now() - begin) / (g_files.size() + g_folders.size()));
  }
  if (g_files.empty()) return 1;
  std::printf("%.3f ms per entry: FindFirstFileW/FindNextFileW (the listing)\n", Median(listing));
  for (const Call& call : kCalls) {
    const std::vector<std::wstring>& paths = call.perFolder ? g_folders : g_files;
    std::vector<double> passes;
    for (int pass = 0; pass < 3; ++pass) {
      double begin = Now();
      for (const std::wstring& path : paths) call.run(path);
      passes.push_back((Now() - begin) / paths.size());
    }
    std::printf("%.3f ms per %s: %s\n", Median(passes), call.perFolder ? "folder" : "file", call.name);
  }
  return 0;
}
