#pragma once
// Whether a module file exports a function, read from the file itself: the
// module is never loaded, so none of its code runs. Check mode asks this of
// the main DLL and the self-registering modules.

enum class ExportAnswer {
  kExported,
  kNotExported,
  kUnreadable,  // not a file the system could load as a 64-bit module
};

// The export by name, as the loader finds it: a binary search of the sorted
// name table, a few reads in all however many names the module exports, and
// bounded whatever counts and offsets a damaged file holds. A forwarded
// export counts here as exported (see FindExportAsLoaded).
ExportAnswer FindExportInFile(const wchar_t* modulePath, const char* exportName) noexcept;

// The same as GetProcAddress would answer: a forwarded export ("OTHER.Name")
// counts only when the module it names, looked up the way the launcher looks
// up libraries (along `searchPath`, beside the launcher, in the system
// folders), exports that name in turn.
ExportAnswer FindExportAsLoaded(const wchar_t* modulePath, const char* exportName, const wchar_t* searchPath) noexcept;
