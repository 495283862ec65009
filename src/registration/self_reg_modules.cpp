#include "registration/self_reg_modules.h"

void RunSelfRegModules(const wchar_t*, const wchar_t*, bool) {}

namespace Starter {
int RegisterModule(const wchar_t*, const wchar_t*, const wchar_t*) { return 0; }
int UnregisterModule(const wchar_t*, const wchar_t*, const wchar_t*) { return 0; }
}  // namespace Starter
