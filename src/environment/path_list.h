#pragma once
// Lists of folders separated by ";" (search paths, PATH).
#include <cstddef>

#include "platform/heap_text.h"
#include "platform/text.h"

// Copies `list` into `out`, every character after it cleared. A list that
// does not fit keeps only its leading entries that fit whole: an entry is
// never cut, as a cut folder could name another one. Returns false then.
bool CopyWholeEntries(text::Span out, const wchar_t* list);

// Copies the first entry of `list` that contains `needle` (empty entries
// skipped) into `out`; false when there is none or it does not fit.
bool FindEntryContaining(const wchar_t* list, const wchar_t* needle, text::Span out);

// A heap copy of `source` with every occurrence of `what` replaced by `with`;
// every other character stays as it was. Empty owner when out of memory.
platform::HeapText ReplaceLiteral(const wchar_t* source, const wchar_t* what, const wchar_t* with);

// The concatenation of up to four texts (null ones skipped) on the heap.
platform::HeapText JoinTexts(const wchar_t* a, const wchar_t* b, const wchar_t* c = nullptr, const wchar_t* d = nullptr);

// One trace line naming the entries of `list` that PATH does not receive and
// lookups pass over (empty and relative ones) and why; nothing when every
// entry is absolute.
void TracePassedOverEntries(const wchar_t* what, const wchar_t* list);
