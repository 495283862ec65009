#include "launch/main_dll_handoff.h"

#include <cstdint>

#include "common/fatal_error.h"
#include "common/module_lookup.h"
#include "common/trace.h"
#include "platform/modules.h"
#include "platform/text.h"

wchar_t g_mainDllPath[kLongPathChars] = {};
HMODULE g_mainDll = nullptr;

namespace {

using RunAppFn = int(WINAPI*)(HINSTANCE, HINSTANCE, wchar_t*, int);
using SetThreadIdFn = void(WINAPI*)(unsigned long);

}  // namespace

platform::HeapText ComposeFinalCommandLine(const wchar_t* argLine, size_t argLineCapacity, const wchar_t* iniPath) {
  if (argLineCapacity > SIZE_MAX - kLongPathChars) return platform::HeapText();
  size_t chars = argLineCapacity + kLongPathChars;
  platform::HeapText line = platform::AllocateText(chars);
  if (!line) return line;
  text::Format(text::Span(line.get(), chars), L"%s /%s\"%s\"", argLine ? argLine : L"", L"_CSIniFileName_:",
               iniPath);
  return line;
}

void HandOffToMainDll(LaunchContext& context) {
  // The search path as the platform step left it: a main DLL that lies only
  // in the platform folder is found there.
  g_mainDll = LoadModuleSafely(g_mainDllPath, context.searchPath);
  if (!g_mainDll) {
    context.exitCode = static_cast<int>(platform::LastError());
    trace::Cause(L"main DLL %s: not loaded (%s)", g_mainDllPath,
                 trace::ErrorText(static_cast<unsigned long>(context.exitCode)).get());
    FatalError(kStringComponentsMissing, true);
    return;  // only without the string table's texts: clean up and return the error code
  }
  if (trace::On()) {
    wchar_t loaded[kLongPathChars] = {};
    platform::GetModulePath(g_mainDll, loaded);
    trace::Line(L"main DLL loaded from %s", loaded);
  }
  auto runApp = reinterpret_cast<RunAppFn>(platform::FindExport(g_mainDll, "RunAppW"));
  if (!runApp) {
    trace::Cause(L"main DLL %s: no export RunAppW", g_mainDllPath);
    FatalError(kStringMainComponentCorrupted, true);
    return;
  }
  if (auto setThreadId = reinterpret_cast<SetThreadIdFn>(platform::FindExport(g_mainDll, "SetStartScreenThreadId"))) {
    trace::Line(L"SetStartScreenThreadId(%lu)", context.startScreenThreadId);
    setThreadId(context.startScreenThreadId);
  } else {
    trace::Line(L"no SetStartScreenThreadId: the start screen's thread id %lu is not handed on",
                context.startScreenThreadId);
  }
  platform::HeapText commandLine =
      ComposeFinalCommandLine(context.argLine.get(), context.argLineCapacity, context.iniPath);
  if (!commandLine) {
    trace::Cause(L"the final command line cannot be allocated");
    FatalError(kStringMainComponentCorrupted, true);
    return;
  }
  context.argLine.reset();
  trace::Line(L"RunAppW with the command line [%s] and show command %d", commandLine.get(), context.showCommand);
  context.exitCode = runApp(g_mainDll, nullptr, commandLine.get(), context.showCommand);
  trace::Line(L"RunAppW returned %d", context.exitCode);
  trace::Result(L"reached RunAppW, which returned %d", context.exitCode);
}
