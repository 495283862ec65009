#include "userdata/data_folders.h"

void ComposeDataFolder(DataFolderKind, const wchar_t*, const wchar_t*, text::Span out) { text::Clear(out); }
