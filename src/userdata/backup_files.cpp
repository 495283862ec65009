#include "userdata/backup_files.h"

int BackUpFiles(const wchar_t*, const wchar_t*, const wchar_t*, int) { return 0; }
