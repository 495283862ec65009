#pragma once
#include <windows.h>

#include <cstddef>

#include "environment/launcher_files.h"
#include "platform/text.h"

constexpr size_t kTemplateChars = 8320;
constexpr size_t kIniInsertChars = 32;

// The search-path template from the built-in template and the "Starter" keys
// Path, PathPrefix and PathSuffix; false when no template is available. A key
// longer than its buffer counts as not set; a composed template longer than
// 8319 characters leaves no template at all.
bool ComposeSearchPath(HINSTANCE instance, const BuiltinTexts& builtins, const wchar_t* iniPath, text::Span templateText);

// Expands %1..%8 in place (%5 stays the text "%5"), %1 and %2 taken from the
// executable's path. The INI inserts are cut to 31 characters. Without the
// executable's whole path the text is emptied.
void ExpandPathInsertsFor(const wchar_t* modulePath, text::Span textBuffer, const wchar_t* const inserts4to8[5]);

// %1 (the parent of the executable's folder), %2 (the executable's folder
// without a trailing backslash; the current folder for a path without any
// backslash) and %3 (the current folder). False, with %1 and %2 empty, when
// the path is empty or does not fit 260 characters.
bool FormFolderInserts(const wchar_t* modulePath, text::Span one, text::Span two, text::Span three);

// Message-insert expansion of `templateText` with the eight inserts; the
// number of characters written, 0 and an empty output on failure. Inserts
// above %8 expand to nothing; a format part other than a text conversion
// ("!s!" with flags, width, precision) fails the expansion.
size_t FormatWithInserts(text::Span out, const wchar_t* templateText, const wchar_t* const inserts[8]);

// Why FormatWithInserts gave nothing for `templateText`, for the trace:
// `error` is the system's last error right after the call. False when it
// did not fail but expanded to an empty text.
bool ExplainFailedExpansion(const wchar_t* templateText, unsigned long error, text::Span why);
