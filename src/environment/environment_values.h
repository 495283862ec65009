#pragma once
// Environment variables read whole and published through the C library's
// putenv, so that modules loaded later and child processes see them.
#include "platform/heap_text.h"

// The variable's whole value on the heap (an empty text when it is not set);
// empty owner when out of memory.
platform::HeapText ReadWholeVariable(const wchar_t* name);

// Sets `name` to `value` (an empty value removes the variable). A value longer
// than the system allows for a variable (32,766 characters) is not published
// and the variable keeps its old value; false then, or when out of memory.
bool PublishVariable(const wchar_t* name, const wchar_t* value);
