#include "environment/platform_selection.h"

void SelectPlatform(text::Span, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {}
