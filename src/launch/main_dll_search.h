#pragma once
#include "platform/text.h"

// The main DLL along the absolute entries of the search path into
// `mainDllPath`; the bare name when it is not found there.
void FindMainDll(const wchar_t* searchPath, const wchar_t* mainDllName, text::Span mainDllPath);

// `mainDllPath` cut at its last "." (anywhere in the path) followed by ".wld".
void FormTranslationFilePath(const wchar_t* mainDllPath, text::Span out);

// The executable's folder without its trailing backslash; empty when the
// executable's path does not fit a 260-character path or has no backslash.
void FormModuleDir(text::Span moduleDir);
