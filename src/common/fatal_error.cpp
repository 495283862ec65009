#include "common/fatal_error.h"

#include "common/trace.h"
#include "platform/modules.h"
#include "platform/text.h"
#include "platform/thread_quit.h"
#include "platform/ui.h"

namespace {

HINSTANCE g_stringModule = nullptr;  // null: the executable itself
unsigned long g_startScreenThreadId = 0;
HANDLE g_startScreenProcess = nullptr;  // owned by the launch; cleared when it ends
// How long a start screen that is still starting is given to take the request.
constexpr unsigned long kStartScreenCloseMs = 2000;

}  // namespace

void SetFatalErrorModule(HINSTANCE module) { g_stringModule = module; }

void SetFatalErrorStartScreen(unsigned long threadId, HANDLE process) {
  g_startScreenThreadId = threadId;
  g_startScreenProcess = process;
}

namespace {

// Only the start screen this launcher started, and only while it runs.
void AskTheStartScreenToQuit() {
  if (!g_startScreenThreadId) return;
  platform::QuitPost post = platform::PostQuitToThread(g_startScreenProcess, g_startScreenThreadId, kStartScreenCloseMs);
  switch (post) {
    case platform::QuitPost::kPosted:
      trace::Line(L"WM_QUIT posted to the start screen's thread %lu", g_startScreenThreadId);
      break;
    case platform::QuitPost::kProgramEnded:
      trace::Line(L"WM_QUIT not posted: the start screen has ended (its thread id %lu may be another program's now)",
                  g_startScreenThreadId);
      break;
    case platform::QuitPost::kNotItsThread:
      trace::Line(L"WM_QUIT not posted: thread %lu is no longer the start screen's", g_startScreenThreadId);
      break;
    case platform::QuitPost::kThreadEnded:
      trace::Line(L"WM_QUIT not posted: the start screen's thread %lu ended meanwhile", g_startScreenThreadId);
      break;
    case platform::QuitPost::kRefused:
      trace::Line(L"WM_QUIT not posted: the start screen's thread %lu did not take it within %lu ms",
                  g_startScreenThreadId, kStartScreenCloseMs);
      break;
  }
}

}  // namespace

int FatalError(unsigned messageId, bool withSuffix) {
  wchar_t prefix[80];
  wchar_t message[1024];
  wchar_t suffix[1024];
  HINSTANCE module = g_stringModule ? g_stringModule : platform::FindLoadedModule(nullptr);
  // The suffix is loaded even when it is not wanted: all three must be there.
  if (platform::LoadResourceString(module, kStringErrorPrefix, prefix) == 0 ||
      platform::LoadResourceString(module, messageId, message) == 0 ||
      platform::LoadResourceString(module, kStringReinstallSuffix, suffix) == 0) {
    trace::Line(L"fatal error: message %u, but the string table lacks its texts: the start goes on", messageId);
    return 0;
  }
  wchar_t composed[2048];
  text::Copy(composed, prefix);
  text::Append(composed, message);
  if (withSuffix) text::Append(composed, suffix);
  wchar_t oneLine[2048];
  text::Copy(oneLine, composed);
  for (wchar_t* c = oneLine; *c; ++c) {
    if (*c == L'\n') *c = L' ';
  }
  // Check mode shows nothing and ends nothing, whether or not its report
  // has anywhere to go: the check names what else is wrong.
  if (trace::CheckMode()) {
    trace::Fatal(messageId, oneLine);
    return 0;
  }
  if (trace::On()) {
    const wchar_t* cause = trace::LastCause();
    trace::Line(L"fatal error: message %u: %s", messageId, oneLine);
    trace::Result(L"message %u (\"%s\")%s%s", messageId, oneLine, cause[0] ? L" because " : L"", cause);
  }
  AskTheStartScreenToQuit();
  trace::End(255);

  wchar_t caption[1024] = {};
  platform::GetModulePath(nullptr, text::Span(caption, 1024));
  platform::ShowMessageBox(composed, caption, MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
  platform::EchoAndExit(composed, 255);
}
