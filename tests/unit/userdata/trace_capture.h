#pragma once
// The start-up trace turned on into a file of the test's own, and its lines
// read back without their time and phase columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/trace.h"
#include "environment_variable.h"
#include "temp_folder.h"

namespace trace_capture {

class TraceCapture {
 public:
  explicit TraceCapture(bool checkMode = false) {
    trace::ResetForTesting();
    testing_support::SetVariable(L"STARTER_TRACE", path_);
    testing_support::SetVariable(L"STARTER_CHECK", checkMode ? std::optional<std::wstring>(L"1") : std::nullopt);
    trace::Begin();
    EXPECT_TRUE(trace::On());
  }
  ~TraceCapture() {
    trace::ResetForTesting();
    testing_support::SetVariable(L"STARTER_TRACE", std::nullopt);
    testing_support::SetVariable(L"STARTER_CHECK", std::nullopt);
  }

  // Ends the trace; every line written since it began, without its columns.
  std::vector<std::wstring> Lines() {
    problems_ = trace::ProblemCount();
    trace::End(0);
    std::vector<std::wstring> lines;
    std::wstring all = testing_support::Widen(testing_support::ReadTextFile(path_));
    size_t at = 0;
    for (size_t end; (end = all.find(L"\r\n", at)) != std::wstring::npos; at = end + 2) {
      std::wstring line = all.substr(at, end - at);
      size_t columns = line.find(L" ms  ");
      // "   12.3 ms  phase        text": the phase is padded to 12 characters.
      if (columns != std::wstring::npos && line.size() >= columns + 5 + 13) lines.push_back(line.substr(columns + 18));
    }
    return lines;
  }
  // The problems counted before Lines() ended the trace.
  unsigned problems() const { return problems_; }

 private:
  testing_support::TempFolder folder_{L"trace"};
  std::wstring path_ = folder_ / L"trace.log";
  unsigned problems_ = 0;
};

// The first line that begins with `start`, or "<none>".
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
  for (const std::wstring& each : lines) {
    if (each == line) return true;
  }
  return false;
}

// All lines, one a row, for a failure message.
inline std::string Dump(const std::vector<std::wstring>& lines) {
  std::string all;
  for (const std::wstring& line : lines) all += testing_support::Narrow(line) + "\n";
  return all;
}

}  // namespace trace_capture
