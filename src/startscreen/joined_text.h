#pragma once
// The start screen's paths and texts, composed on the heap at the length
// they need.
#include <initializer_list>

#include "platform/heap_text.h"

// The parts one after another (a null part counts as empty); an empty owner
// when the memory cannot be had.
platform::HeapText JoinTexts(std::initializer_list<const wchar_t*> parts) noexcept;
