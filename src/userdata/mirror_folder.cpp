#include "userdata/mirror_folder.h"

int MirrorFolder(const wchar_t*, const wchar_t*, MirrorMode) { return 0; }
bool IsSameFile(const wchar_t*, const wchar_t*) { return false; }
