#pragma once
#include "launch/launch_context.h"

// Splits the process command line and re-quotes arguments 1..n-1 into
// `argLine`: each as '"' + argument + '" ', nothing inside escaped.
// Ends the launch through FatalError 10 when the line cannot be split or held.
void CaptureArgLine(LaunchContext& context);

// The same for a given argument list (argument 0 skipped); false when the
// text cannot be allocated.
bool BuildArgLine(wchar_t** argv, int argc, LaunchContext& context);

// Recognises the options anywhere in `argLine` (case-sensitive substrings) and
// runs their effects: the mode flags, the stop box, KTPROFILER, /4GB.
void ScanOptions(LaunchContext& context);

// 1,048,576 reservations of 4096 bytes, never released.
void ReserveLowAddressSpace();
