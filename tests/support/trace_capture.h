#pragma once
// Runs code with the start-up trace written to a file of its own and hands
// back the lines it wrote, each without its time and phase.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/trace.h"
#include "environment_variable.h"
#include "temp_folder.h"

namespace testing_support {

class TraceCapture {
 public:
  explicit TraceCapture(bool checkMode = false) {
    SetVariable(L"STARTER_TRACE", folder_ / L"trace.log");
    SetVariable(L"STARTER_CHECK", checkMode ? std::optional<std::wstring>(L"1") : std::nullopt);
    trace::ResetForTesting();
    trace::Begin();
  }
  ~TraceCapture() {
    trace::ResetForTesting();
    SetVariable(L"STARTER_TRACE", std::nullopt);
    SetVariable(L"STARTER_CHECK", std::nullopt);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Ends the trace; its lines in order, as UTF-8, each without its time and
  // phase. The problems counted are in problems().
  std::vector<std::string> Finish() { return TraceLines(FinishText()); }

  // Ends the trace; its text after the header.
  std::string FinishText() {
    problems_ = trace::ProblemCount();
    trace::End(0);
    std::string log = ReadTextFile(folder_ / L"trace.log");
    size_t body = log.find(" ms  ");
    return body == std::string::npos ? std::string() : log.substr(log.rfind('\n', body) + 1);
  }

  // The texts of a trace's lines, without their time and phase.
  static std::vector<std::string> TraceLines(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(at, end - at);
      // "  12.3 ms  phase        text": the phase is padded to 12 characters and a blank.
      size_t ms = line.find(" ms  ");
      if (ms != std::string::npos && line.size() >= ms + 18) lines.push_back(line.substr(ms + 18));
      at = end + 2;
    }
    return lines;
  }
  // Ends the trace; its lines as wide texts, each without its time and phase.
  std::vector<std::wstring> Lines() {
    std::vector<std::wstring> wide;
    for (const std::string& line : Finish()) wide.push_back(Widen(line));
    return wide;
  }
  // The problems counted until the trace ended.
  unsigned problems() const { return problems_; }

 private:
  TempFolder folder_{L"trace"};
  unsigned problems_ = 0;
};

// An expected line ending in "*" matches every line that begins with the rest.
inline bool Matches(const std::string& line, const std::string& expected) {
  if (!expected.empty() && expected.back() == '*') return line.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
  return line == expected;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& expected) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return Matches(line, expected); });
}

// True when one line of the trace text `log` matches `text`.
inline bool HasLine(const std::string& log, const std::string& text) {
  return HasLine(TraceCapture::TraceLines(log), text);
}

// The first line of the trace text `log` that begins with `prefix`; "" when there is none.
inline std::string LineStartingWith(const std::string& log, const std::string& prefix) {
  for (const std::string& line : TraceCapture::TraceLines(log)) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

// The first wide line that begins with `start`, or "<none>".
inline std::wstring LineStarting(const std::vector<std::wstring>& lines, const std::wstring& start) {
  for (const std::wstring& line : lines) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return L"<none>";
}

inline bool HasLineStarting(const std::vector<std::wstring>& lines, const std::wstring& start) {
  return LineStarting(lines, start) != L"<none>";
}

inline bool HasLine(const std::vector<std::wstring>& lines, const std::wstring& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// All lines, one a row, for a failure message.
inline std::string Dump(const std::vector<std::wstring>& lines) {
  std::string all;
  for (const std::wstring& line : lines) all += Narrow(line) + "\n";
  return all;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

// True when `expected` match lines of `lines` in this order (others may lie between).
inline bool HasInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  auto at = lines.begin();
  for (const auto& line : expected) {
    at = std::find_if(at, lines.end(), [&](const std::string& candidate) { return Matches(candidate, line); });
    if (at == lines.end()) return false;
    ++at;
  }
  return true;
}

}  // namespace testing_support
