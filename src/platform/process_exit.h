#pragma once

namespace platform {

// Ends the process at once (ExitProcess), without the C library's exit handlers.
[[noreturn]] void EndProcessAtOnce(unsigned exitCode) noexcept;

}  // namespace platform
