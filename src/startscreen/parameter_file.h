#pragma once
// The start screen's parameter file: the profile's "ini.xml" with this
// start's product, user, folder and status values.
#include <windows.h>

#include "platform/heap_text.h"
#include "startscreen/start_screen.h"

// Loads the parameter file (replacing it by the shipped template when it
// cannot be loaded), sets the texts of the fixed list of elements and saves
// it; nothing is saved unless every element was set. S_OK, S_FALSE for a
// missing element, E_FAIL when the template cannot be copied or the document
// has a parse error, E_OUTOFMEMORY, or the failing DOM call's status.
HRESULT WriteStartScreenParams(const StartScreenParams& params, const wchar_t* parameterFile,
                               const wchar_t* profileFolder) noexcept;

// The debug line for a parameter file that did not parse, the reason's line
// feeds turned into blanks so that it stays one line.
platform::HeapText FormatParseErrorLine(const wchar_t* parameterFile, const wchar_t* reason, long line,
                                        long position) noexcept;
