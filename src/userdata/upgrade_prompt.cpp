#include "userdata/upgrade_prompt.h"

void ShowUpgradePrompt(HKEY, const wchar_t*, const wchar_t*, const wchar_t*, HINSTANCE) {}
