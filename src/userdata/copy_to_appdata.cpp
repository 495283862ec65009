#include "userdata/copy_to_appdata.h"

void RunCopyToAppData(const wchar_t*, const wchar_t*, const wchar_t*, bool) {}
