#pragma once
// What a folder tree or a registry subtree holds, to compare before and after
// a run that must change nothing.
#include <windows.h>

#include <map>
#include <string>

namespace testing_support {

// Relative path -> "<folder>" or "<size> <last-write time>", for every entry
// below `folder` (an empty map when it does not exist).
std::map<std::wstring, std::wstring> SnapshotFolder(const std::wstring& folder);

// "<subkey path>|<value name>" -> "<type>:<data in hex>", and "<subkey path>|"
// for every key, below `root\path` (an empty map when it does not exist).
std::map<std::wstring, std::wstring> SnapshotRegistry(HKEY root, const std::wstring& path);

}  // namespace testing_support
