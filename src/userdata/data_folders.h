#pragma once
#include "platform/text.h"

enum class DataFolderKind {
  kUser,    // CSIDL_APPDATA (26); missing folders are created
  kCommon,  // CSIDL_COMMON_APPDATA (35); only accepted when it exists
};

// <base>\<company>\<productTitle>, or empty (see the length and existence rules).
void ComposeDataFolder(DataFolderKind kind, const wchar_t* companyName, const wchar_t* productTitle, text::Span out);
// The same path, creating nothing: a level the start would create is
// reported as such and counts as made.
void CheckDataFolder(DataFolderKind kind, const wchar_t* companyName, const wchar_t* productTitle, text::Span out);

// The same below a given base folder; `baseFolder` is null when it could not
// be found.
void ComposeDataFolderImpl(DataFolderKind kind, const wchar_t* baseFolder, const wchar_t* companyName,
                           const wchar_t* productTitle, text::Span out);
void CheckDataFolderImpl(DataFolderKind kind, const wchar_t* baseFolder, const wchar_t* companyName,
                         const wchar_t* productTitle, text::Span out);
