#include "platform/command_line.h"

#include <shellapi.h>

namespace platform {

bool SplitProcessCommandLine(CommandLineArgs& args) noexcept {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return false;
  args.memory.reset(reinterpret_cast<HLOCAL>(argv));
  args.argv = argv;
  args.argc = count;
  return true;
}

}  // namespace platform
