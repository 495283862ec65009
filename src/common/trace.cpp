#include "common/trace.h"

#include <cstdarg>
#include <cstdint>
#include <cwchar>

#include "platform/environment.h"
#include "platform/heap_text.h"
#include "platform/modules.h"
#include "platform/text.h"
#include "platform/trace_output.h"

namespace trace {
namespace {

constexpr size_t kMostProblemsListed = 64;
constexpr size_t kLineChars = 1024;

const wchar_t* const kPhaseNames[] = {L"start",    L"bootstrap", L"options",  L"identity", L"userdata",
                                      L"registry", L"startscreen", L"mirror", L"platform", L"preload",
                                      L"register", L"handoff",   L"check",    L"end"};
static_assert(sizeof(kPhaseNames) / sizeof(kPhaseNames[0]) == static_cast<size_t>(Phase::kCount));

struct State {
  bool checkMode = false;
  platform::AppendFile file;
  platform::StandardOutput output;
  Phase phase = Phase::kStart;
  uint64_t phaseStarted = 0;                                 // microseconds since the process started
  uint64_t phaseTime[static_cast<size_t>(Phase::kCount)] = {};
  bool phaseSeen[static_cast<size_t>(Phase::kCount)] = {};
  unsigned problems = 0;
  platform::HeapText problemTexts[kMostProblemsListed];
};

State& TheState() {
  static State state;
  return state;
}

// Sends one finished line to every open output.
void Emit(const wchar_t* line) {
  State& state = TheState();
  if (state.file.IsOpen()) state.file.Write(line);
  if (state.output.IsOpen()) state.output.Write(line);
}

// The text of a format on the heap, whatever its length.
platform::HeapText FormatOnHeap(const wchar_t* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int length = _vscwprintf(format, measure);
  va_end(measure);
  if (length < 0) return platform::HeapText();
  size_t chars = static_cast<size_t>(length) + 1;
  platform::HeapText text = platform::AllocateText(chars);
  if (text && text::FormatV(text::Span(text.get(), chars), format, args) < 0) return platform::HeapText();
  return text;
}

// "  12.3 ms  phase        text", ended by CR LF.
void EmitLine(const wchar_t* body) {
  uint64_t us = platform::MicrosecondsSinceProcessStart();
  wchar_t prefix[64];
  text::Format(prefix, L"%7lu.%lu ms  %-12s ", static_cast<unsigned long>(us / 1000),
               static_cast<unsigned long>((us / 100) % 10), kPhaseNames[static_cast<int>(TheState().phase)]);
  platform::HeapText line = platform::AllocateText(text::Length(prefix) + text::Length(body) + 3);
  if (!line) return;
  text::Span span(line.get(), text::Length(prefix) + text::Length(body) + 3);
  text::Copy(span, prefix);
  text::Append(span, body);
  text::Append(span, L"\r\n");
  Emit(line.get());
}

void EmitFormatted(const wchar_t* format, va_list args, platform::HeapText* keep) {
  platform::HeapText body = FormatOnHeap(format, args);
  if (!body) return;
  EmitLine(body.get());
  if (keep) *keep = std::move(body);
}

void WriteHeader() {
  wchar_t launcher[kLineChars] = {};
  platform::GetModulePath(nullptr, text::Span(launcher, kLineChars));
  wchar_t version[64];
  platform::OwnFileVersion(version);
  if (!version[0]) text::Copy(version, L"(none)");
  wchar_t now[64];
  platform::LocalTimeText(now);
  const wchar_t* header[][2] = {{L"launcher: ", launcher}, {L"version: ", version}, {L"local time: ", now}};
  Emit(L"--- Starter start-up trace ---\r\n");
  for (const auto& [label, value] : header) {
    wchar_t line[kLineChars + 32];
    text::Format(line, L"%s%s\r\n", label, value);
    Emit(line);
  }
  wchar_t process[64];
  text::Format(process, L"process id: %lu\r\n", platform::CurrentProcessId());
  Emit(process);
  Emit(L"command line: ");
  Emit(platform::ProcessCommandLine());
  Emit(L"\r\n");
  if (TheState().checkMode) Emit(L"mode: check (nothing is created, written, deleted, registered or started)\r\n");
}

// Reads a variable whole; empty when it is not set.
platform::HeapText Variable(const wchar_t* name) {
  wchar_t probe[1];
  size_t needed = platform::ReadEnvironment(name, probe);
  if (needed == 0) return platform::HeapText();
  platform::HeapText value = platform::AllocateText(needed + 1);
  if (value && platform::ReadEnvironment(name, text::Span(value.get(), needed + 1)) == 0) return platform::HeapText();
  return value;
}

}  // namespace

void Begin() noexcept {
  State& state = TheState();
  platform::HeapText check = Variable(L"STARTER_CHECK");
  state.checkMode = check && text::Equal(check.get(), L"1");
  platform::HeapText file = Variable(L"STARTER_TRACE");
  if (file && file.get()[0]) state.file.Open(file.get());
  if (state.checkMode) state.output.Open();
  detail::g_on = state.file.IsOpen() || state.output.IsOpen();
  if (!detail::g_on) return;
  state.phase = Phase::kStart;
  state.phaseStarted = platform::MicrosecondsSinceProcessStart();
  state.phaseSeen[static_cast<int>(Phase::kStart)] = true;
  WriteHeader();
}

bool CheckMode() noexcept { return TheState().checkMode; }

void EnterPhase(Phase phase) noexcept {
  if (!On()) return;
  State& state = TheState();
  uint64_t now = platform::MicrosecondsSinceProcessStart();
  state.phaseTime[static_cast<int>(state.phase)] += now - state.phaseStarted;
  state.phase = phase;
  state.phaseStarted = now;
  state.phaseSeen[static_cast<int>(phase)] = true;
}

void Line(const wchar_t* format, ...) noexcept {
  if (!On()) return;
  platform::KeepLastError lastError;
  va_list args;
  va_start(args, format);
  EmitFormatted(format, args, nullptr);
  va_end(args);
}

void Problem(const wchar_t* format, ...) noexcept {
  if (!On()) return;
  platform::KeepLastError lastError;
  State& state = TheState();
  va_list args;
  va_start(args, format);
  platform::HeapText* keep = state.problems < kMostProblemsListed ? &state.problemTexts[state.problems] : nullptr;
  EmitFormatted(format, args, keep);
  va_end(args);
  ++state.problems;
}

ErrorText::ErrorText(unsigned long error) noexcept {
  if (!On()) return;
  platform::KeepLastError lastError;
  wchar_t system[256];
  platform::SystemErrorText(error, system);
  if (system[0]) {
    text::Format(text_, L"error %lu: %s", error, system);
  } else {
    text::Format(text_, L"error %lu", error);
  }
}

unsigned ProblemCount() noexcept { return TheState().problems; }

void End(int exitCode) noexcept {
  if (!On()) return;
  State& state = TheState();
  EnterPhase(Phase::kEnd);
  Line(L"exit code: %d", exitCode);
  wchar_t times[kLineChars] = {};
  text::Span span(times);
  text::Copy(span, L"time in each phase:");
  const wchar_t* separator = L" ";
  for (int phase = 0; phase < static_cast<int>(Phase::kEnd); ++phase) {
    if (!state.phaseSeen[phase]) continue;
    wchar_t one[64];
    uint64_t us = state.phaseTime[phase];
    text::Format(one, L"%s%s %lu.%lu ms", separator, kPhaseNames[phase], static_cast<unsigned long>(us / 1000),
                 static_cast<unsigned long>((us / 100) % 10));
    text::Append(span, one);
    separator = L", ";
  }
  Line(L"%s", times);
  if (state.checkMode) {
    for (unsigned i = 0; i < state.problems && i < kMostProblemsListed; ++i) {
      if (state.problemTexts[i]) Line(L"problem %u: %s", i + 1, state.problemTexts[i].get());
    }
    wchar_t last[64];
    text::Format(last, L"check: %u problem%s\r\n", state.problems, state.problems == 1 ? L"" : L"s");
    Emit(last);
  }
  state.file.Close();
  detail::g_on = false;
}

void ResetForTesting() noexcept {
  State& state = TheState();
  state.file.Close();
  state.output = platform::StandardOutput();
  state.checkMode = false;
  state.phase = Phase::kStart;
  state.phaseStarted = 0;
  for (auto& time : state.phaseTime) time = 0;
  for (auto& seen : state.phaseSeen) seen = false;
  for (auto& problem : state.problemTexts) problem.reset();
  state.problems = 0;
  detail::g_on = false;
}

}  // namespace trace
