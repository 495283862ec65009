// The mirror side by side with its floors, in one program so that both sides
// start the same process, read the same INI list and differ only in the walk:
//
//   bench_mirror.exe product <ini> <moduleDir> <userDataDir>
//       the product's RunCopyToAppData in copy mode, as a start runs it;
//   bench_mirror.exe copy <ini> <moduleDir> <userDataDir>
//       floor of a first start: walks each source folder and copies every
//       file (CopyFileW), creating the subfolders, without any other test;
//   bench_mirror.exe compare <ini> <moduleDir> <userDataDir>
//       floor of an unchanged installation: walks each source folder and the
//       matching target folder and compares size and last-write time from
//       the two listings; no file is opened.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "environment/list_section.h"
#include "userdata/copy_to_appdata.h"

namespace {

constexpr size_t kPath = 260;

bool IsDots(const wchar_t* name) { return name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2])); }

bool Compose(wchar_t (&out)[kPath], const wchar_t* folder, const wchar_t* name) {
  int written = swprintf(out, kPath, L"%ls\\%ls", folder, name);
  return written > 0 && static_cast<size_t>(written) < kPath;
}

void CopyWalk(const wchar_t* source, const wchar_t* target) {
  wchar_t pattern[kPath];
  if (!Compose(pattern, source, L"*")) return;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (IsDots(entry.cFileName)) continue;
    wchar_t from[kPath], to[kPath];
    if (!Compose(from, source, entry.cFileName) || !Compose(to, target, entry.cFileName)) continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CreateDirectoryW(to, nullptr);
      CopyWalk(from, to);
    } else {
      CopyFileW(from, to, FALSE);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

struct Listed {
  wchar_t name[MAX_PATH];
  ULONGLONG size;
  FILETIME written;
  bool folder;
};

bool Before(const Listed& a, const Listed& b) { return _wcsicmp(a.name, b.name) < 0; }

// One listing of a folder, sorted by name; empty when it cannot be listed.
std::vector<Listed> ListFolder(const wchar_t* folder) {
  std::vector<Listed> entries;
  wchar_t pattern[kPath];
  if (!Compose(pattern, folder, L"*")) return entries;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    if (IsDots(entry.cFileName)) continue;
    Listed listed{};
    wcscpy(listed.name, entry.cFileName);
    listed.size = (static_cast<ULONGLONG>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    listed.written = entry.ftLastWriteTime;
    listed.folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries.push_back(listed);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(entries.begin(), entries.end(), Before);
  return entries;
}

// Files that differ are counted, not copied: in the benchmark none differ.
size_t CompareWalk(const wchar_t* source, const wchar_t* target) {
  std::vector<Listed> targets = ListFolder(target);
  std::vector<Listed> sources = ListFolder(source);
  size_t differing = 0;
  for (const Listed& entry : sources) {
    auto match = std::lower_bound(targets.begin(), targets.end(), entry, Before);
    bool found = match != targets.end() && _wcsicmp(match->name, entry.name) == 0;
    if (entry.folder) {
      wchar_t from[kPath], to[kPath];
      if (found && Compose(from, source, entry.name) && Compose(to, target, entry.name)) {
        differing += CompareWalk(from, to);
      }
    } else if (!found || match->size != entry.size ||
               CompareFileTime(&match->written, &entry.written) != 0) {
      ++differing;
    }
  }
  return differing;
}

// The floor's own pass over the list: the same section, the same targets.
template <typename Walk>
void ForEachEntry(const wchar_t* ini, const wchar_t* moduleDir, const wchar_t* userDataDir, Walk walk) {
  ReadListSection(L"\\UserData\\CopyToAppData", ini, [&](const wchar_t* name, const wchar_t* value) {
    wchar_t source[kPath], target[kPath];
    if (!Compose(source, moduleDir, name)) return;
    if (value[0] ? !Compose(target, userDataDir, value) : swprintf(target, kPath, L"%ls", userDataDir) <= 0) return;
    walk(source, target);
  });
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count != 5) return 2;
  const wchar_t* mode = arguments[1];
  const wchar_t* ini = arguments[2];
  const wchar_t* moduleDir = arguments[3];
  const wchar_t* userDataDir = arguments[4];
  int result = 0;
  if (wcscmp(mode, L"product") == 0) {
    RunCopyToAppData(ini, moduleDir, userDataDir, false);
  } else if (wcscmp(mode, L"copy") == 0) {
    ForEachEntry(ini, moduleDir, userDataDir, CopyWalk);
  } else if (wcscmp(mode, L"compare") == 0) {
    size_t differing = 0;
    ForEachEntry(ini, moduleDir, userDataDir,
                 [&](const wchar_t* source, const wchar_t* target) { differing += CompareWalk(source, target); });
    result = differing == 0 ? 0 : 3;  // an unchanged installation has no differing file
  } else {
    result = 2;
  }
  LocalFree(arguments);
  return result;
}
