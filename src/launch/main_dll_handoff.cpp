#include "launch/main_dll_handoff.h"

#include <cstdint>

#include "common/fatal_error.h"
#include "common/module_lookup.h"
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
  g_mainDll = LoadModuleSafely(g_mainDllPath);
  if (!g_mainDll) {
    context.exitCode = static_cast<int>(platform::LastError());
    FatalError(kStringComponentsMissing, true);
    return;  // only without the string table's texts: clean up and return the error code
  }
  auto runApp = reinterpret_cast<RunAppFn>(platform::FindExport(g_mainDll, "RunAppW"));
  if (!runApp) {
    FatalError(kStringMainComponentCorrupted, true);
    return;
  }
  if (auto setThreadId = reinterpret_cast<SetThreadIdFn>(platform::FindExport(g_mainDll, "SetStartScreenThreadId"))) {
    setThreadId(context.startScreenThreadId);
  }
  platform::HeapText commandLine =
      ComposeFinalCommandLine(context.argLine.get(), context.argLineCapacity, context.iniPath);
  if (!commandLine) {
    FatalError(kStringMainComponentCorrupted, true);
    return;
  }
  context.argLine.reset();
  context.exitCode = runApp(g_mainDll, nullptr, commandLine.get(), context.showCommand);
}
