#pragma once
#include <windows.h>

#include <cstddef>

#include "environment/launcher_files.h"
#include "platform/text.h"

constexpr size_t kTemplateChars = 8320;

// The search-path template from the built-in template and the "Starter" keys
// Path, PathPrefix and PathSuffix; false when no template is available.
bool ComposeSearchPath(HINSTANCE instance, const BuiltinTexts& builtins, const wchar_t* iniPath, text::Span templateText);

// Expands %1..%8 in place (%5 stays the text "%5").
void ExpandPathInserts(HINSTANCE instance, text::Span textBuffer, const wchar_t* const inserts4to8[5]);

// Message-insert expansion of `templateText` with the eight inserts; the
// number of characters written, 0 and an empty output on failure.
size_t FormatWithInserts(text::Span out, const wchar_t* templateText, const wchar_t* const inserts[8]);
