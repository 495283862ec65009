#pragma once
#include "platform/unique_any.h"

namespace platform {

// The process command line split into arguments; argument 0 is the program.
struct CommandLineArgs {
  UniqueLocal memory;  // the array from CommandLineToArgvW
  wchar_t** argv = nullptr;
  int argc = 0;
};

// False when the system cannot split the command line.
bool SplitProcessCommandLine(CommandLineArgs& args) noexcept;

}  // namespace platform
