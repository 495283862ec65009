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

  // Ends the trace; its lines in order, as UTF-8. The problems counted are
  // in problems().
  std::vector<std::string> Finish() {
    problems_ = trace::ProblemCount();
    trace::End(0);
    std::vector<std::string> lines;
    std::string log = ReadTextFile(folder_ / L"trace.log");
    for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = log.substr(start, end - start);
      // "  12.3 ms  phase        text": the phase is padded to 12 characters and a blank.
      size_t ms = line.find(" ms  ");
      if (ms != std::string::npos && line.size() >= ms + 18) lines.push_back(line.substr(ms + 18));
    }
    return lines;
  }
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
