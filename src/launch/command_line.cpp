#include "launch/command_line.h"

#include <cstdint>

#include "common/fatal_error.h"
#include "common/trace.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "platform/ui.h"

bool BuildArgLine(wchar_t** argv, int argc, LaunchContext& context) {
  size_t capacity = 1;
  for (int i = 1; i < argc; ++i) {
    size_t add = text::Length(argv[i]) + 3;
    if (capacity > SIZE_MAX - add) return false;
    capacity += add;
  }
  platform::HeapText line = platform::AllocateText(capacity);
  if (!line) return false;
  text::Span span(line.get(), capacity);
  for (int i = 1; i < argc; ++i) {
    text::Append(span, L"\"");
    text::Append(span, argv[i]);
    text::Append(span, L"\" ");
  }
  context.argLine = std::move(line);
  context.argLineCapacity = capacity;
  context.options = FindOptions(argv, argc);
  return true;
}

void CaptureArgLine(LaunchContext& context) {
  platform::CommandLineArgs args;
  // Without an argument list there is nothing to hand on: the same message as
  // a line that cannot be held.
  if (!platform::SplitProcessCommandLine(args) || !BuildArgLine(args.argv, args.argc, context)) {
    trace::Cause(L"the command line cannot be split into arguments or held");
    FatalError(kStringMainComponentCorrupted, true);
    // Only a string table without its texts gets here; go on without arguments.
    context.argLine = platform::AllocateText(1);
    context.argLineCapacity = 1;
  }
}

void ReserveLowAddressSpace() {
  for (unsigned i = 0; i < 0x100000; ++i) platform::ReserveAddressSpace(4096);
}

namespace {

bool BeginsWithAny(const wchar_t* argument, std::initializer_list<const wchar_t*> options) {
  for (const wchar_t* option : options) {
    if (text::StartsWith(argument, option)) return true;
  }
  return false;
}

}  // namespace

CommandLineOptions FindOptions(wchar_t** argv, int argc) {
  CommandLineOptions found;
  for (int i = 1; i < argc; ++i) {
    const wchar_t* argument = argv[i] ? argv[i] : L"";
    found.registerForm |= BeginsWithAny(argument, {L"-register", L"-REGISTER", L"/register", L"/REGISTER"});
    found.unregisterForm |= BeginsWithAny(argument, {L"-unregister", L"-UNREGISTER", L"/unregister", L"/UNREGISTER"});
    found.stopForConnect |= text::StartsWith(argument, L"-stop_for_connect");
    found.profiler |= text::StartsWith(argument, L"-profiler");
    found.reserveLowAddressSpace |= text::StartsWith(argument, L"/4GB");
  }
  return found;
}

namespace {

void ReportOptions(const CommandLineOptions& options, bool act) {
  if (!trace::On()) return;
  const wchar_t* mode = options.registerForm && options.unregisterForm ? L"unregister mode (a register form too)"
                        : options.unregisterForm                     ? L"unregister mode"
                        : options.registerForm                       ? L"register mode"
                                                                     : L"normal mode";
  trace::Line(L"options: %s%s%s%s", mode, options.stopForConnect ? L"; -stop_for_connect" : L"",
              options.profiler ? L"; -profiler (KTPROFILER=1)" : L"",
              options.reserveLowAddressSpace ? L"; /4GB (the low address space is reserved)" : L"");
  if (!act && options.stopForConnect) trace::Line(L"check mode: the stop box is not shown");
}

}  // namespace

void ScanOptions(LaunchContext& context, bool act) {
  const CommandLineOptions& options = context.options;
  context.registerMode = options.registerForm;
  context.unregisterMode = options.unregisterForm;
  ReportOptions(options, act);
  if (!act) return;
  if (options.stopForConnect) {
    platform::ShowMessageBox(L"stop_for_connect", L"Tarnoli",
                             MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
  }
  if (options.profiler) platform::PutEnvironment(L"KTPROFILER=1");
  if (options.reserveLowAddressSpace) ReserveLowAddressSpace();
}
