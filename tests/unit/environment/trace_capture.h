#pragma once
// The start-up trace of one test, written to a file in a folder of its own
// and read back as text (UTF-8).
#include <optional>
#include <string>
#include <vector>

#include "common/trace.h"
#include "environment_variable.h"
#include "temp_folder.h"

namespace testing_support {

class TraceCapture {
 public:
  // `checkMode`: as STARTER_CHECK=1 (the report also goes to standard output).
  explicit TraceCapture(bool checkMode = false) {
    trace::ResetForTesting();
    SetVariable(L"STARTER_TRACE", folder_ / L"trace.log");
    SetVariable(L"STARTER_CHECK", checkMode ? std::optional<std::wstring>(L"1") : std::nullopt);
    trace::Begin();
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  ~TraceCapture() { Stop(); }

  // Ends the trace; its lines after the header.
  std::string Finish() {
    problems_ = trace::ProblemCount();
    trace::End(0);
    Stop();
    std::string log = ReadTextFile(folder_ / L"trace.log");
    size_t body = log.find(" ms  ");
    return body == std::string::npos ? std::string() : log.substr(log.rfind('\n', body) + 1);
  }
  // The problems counted until Finish.
  unsigned problems() const { return problems_; }

 private:
  void Stop() {
    trace::ResetForTesting();
    SetVariable(L"STARTER_TRACE", std::nullopt);
    SetVariable(L"STARTER_CHECK", std::nullopt);
  }
  TempFolder folder_{L"trc"};
  unsigned problems_ = 0;
};

// The texts of the trace's lines, without their time and phase.
inline std::vector<std::string> TraceLines(const std::string& log) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    size_t ms = line.find(" ms  ");
    // The phase takes 12 characters and a blank.
    if (ms != std::string::npos && line.size() >= ms + 5 + 13) lines.push_back(line.substr(ms + 5 + 13));
    at = end + 2;
  }
  return lines;
}

// True when one line of `log` is exactly `text`.
inline bool HasLine(const std::string& log, const std::string& text) {
  for (const std::string& line : TraceLines(log)) {
    if (line == text) return true;
  }
  return false;
}

// The first line of `log` that begins with `prefix`; "" when there is none.
inline std::string LineStartingWith(const std::string& log, const std::string& prefix) {
  for (const std::string& line : TraceLines(log)) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

}  // namespace testing_support
