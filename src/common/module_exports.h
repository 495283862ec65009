#pragma once
// Whether a module file exports a function, read from the file itself: the
// module is never loaded, so none of its code runs. Check mode asks this of
// the main DLL and the self-registering modules.

enum class ExportAnswer {
  kExported,
  kNotExported,
  kUnreadable,  // not a file the system could load as a 64-bit module
};

ExportAnswer FindExportInFile(const wchar_t* modulePath, const char* exportName) noexcept;
