#include "environment/preload_modules.h"

#include "environment/list_section.h"
#include "common/limits.h"
#include "platform/modules.h"

namespace {

// The loader adds ".dll" to a name without an extension; a trailing "." makes
// it load exactly the file that was found.
bool MarkExactName(text::Span path) {
  const wchar_t* slash = text::FindLast(path.data, L'\\');
  const wchar_t* name = slash ? slash + 1 : path.data;
  return text::FindLast(name, L'.') != nullptr || text::Append(path, L".");
}

}  // namespace

void LoadPreloadedModules(const wchar_t* iniPath, const wchar_t* searchPath) {
  ReadListSection(L"\\PreLoadedModules", iniPath, [searchPath](const wchar_t* name, const wchar_t*) {
    // Found along the search path only; the module stays loaded for good.
    wchar_t path[kPathChars + 1];
    if (platform::SearchAlongPath(searchPath, name, text::Span(path, kPathChars)) == 0) return;
    if (MarkExactName(path)) platform::LoadModule(path);
  });
}
