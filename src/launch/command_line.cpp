#include "launch/command_line.h"

#include <cstdint>

#include "common/fatal_error.h"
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
  return true;
}

void CaptureArgLine(LaunchContext& context) {
  platform::CommandLineArgs args;
  // Without an argument list there is nothing to hand on: the same message as
  // a line that cannot be held.
  if (!platform::SplitProcessCommandLine(args) || !BuildArgLine(args.argv, args.argc, context)) {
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

bool LineHasAny(const wchar_t* line, std::initializer_list<const wchar_t*> options) {
  for (const wchar_t* option : options) {
    if (text::Contains(line, option)) return true;
  }
  return false;
}

}  // namespace

void ScanOptions(LaunchContext& context) {
  const wchar_t* line = context.argLine.get() ? context.argLine.get() : L"";
  context.registerMode = LineHasAny(line, {L"-register", L"-REGISTER", L"/register", L"/REGISTER"});
  context.unregisterMode = LineHasAny(line, {L"-unregister", L"-UNREGISTER", L"/unregister", L"/UNREGISTER"});
  if (text::Contains(line, L"-stop_for_connect")) {
    platform::ShowMessageBox(L"stop_for_connect", L"Tarnoli",
                             MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
  }
  if (text::Contains(line, L"-profiler")) platform::PutEnvironment(L"KTPROFILER=1");
  if (text::Contains(line, L"/4GB")) ReserveLowAddressSpace();
}
