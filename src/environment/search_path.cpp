#include "environment/search_path.h"

// Placeholder: the search path is composed by the bootstrap.
bool ComposeSearchPath(HINSTANCE, const BuiltinTexts&, const wchar_t*, text::Span templateText) {
  text::Clear(templateText);
  return false;
}

void ExpandPathInserts(HINSTANCE, text::Span, const wchar_t* const[5]) {}

size_t FormatWithInserts(text::Span out, const wchar_t*, const wchar_t* const[8]) {
  text::Clear(out);
  return 0;
}
