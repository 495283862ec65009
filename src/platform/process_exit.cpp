#include "platform/process_exit.h"

#include <windows.h>

namespace platform {

void EndProcessAtOnce(unsigned exitCode) noexcept { ExitProcess(exitCode); }

}  // namespace platform
