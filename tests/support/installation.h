#pragma once
// A throwaway installation of a deliverable: the launcher, the stand-in main
// DLL and OEM information library, the launcher INI file and the stand-ins'
// settings, in a temporary folder. Each installation names its own product,
// so its registry keys and user data folder are its own; both are removed
// afterwards.
#include <string>
#include <vector>

#include "launcher_run.h"
#include "temp_folder.h"

namespace testing_support {

struct LogLine {
  std::string key;
  std::wstring value;
};

// The stand-ins' log: "key: value" lines in the order they were written.
class Report {
 public:
  explicit Report(std::vector<LogLine> lines) : lines_(std::move(lines)) {}
  static Report Read(const std::wstring& path);
  std::wstring Get(const std::string& key) const;  // first value, "<absent>" when none
  std::vector<std::wstring> All(const std::string& key) const;
  bool Has(const std::string& key) const;
  // Position of the first line with this key (and value, when given); -1 when none.
  int IndexOf(const std::string& key, const std::wstring& value = L"\x01") const;
  const std::vector<LogLine>& lines() const { return lines_; }

 private:
  std::vector<LogLine> lines_;
};

// The box of message 9 with the reinstall hint.
inline constexpr wchar_t kComponentsMissing[] =
    L"Error: Some of application components are missing or corrupted.\nReinstall application to fix this problem.";

class Installation {
 public:
  // `deliverable` is the executable's name without ".exe" in the build folder;
  // `folderName`, when given, is the exact name of the installation's folder.
  explicit Installation(const std::wstring& deliverable = L"velmar", const std::wstring& exeName = L"",
                        const std::wstring& folderName = L"");
  ~Installation();

  const std::wstring& folder() const { return folder_.path(); }
  std::wstring operator/(const std::wstring& relative) const { return folder_ / relative; }
  const std::wstring& exe() const { return exe_; }
  const std::wstring& company() const { return company_; }
  const std::wstring& product() const { return product_; }
  // "<product> 23.1" with the default version word.
  std::wstring productTitle() const { return product_ + L" 23.1"; }
  std::wstring productKey() const { return L"SOFTWARE\\" + company_ + L"\\" + product_ + L"\\23.1"; }
  // %APPDATA%\<company>\<product title>
  std::wstring userDataDir() const;

  // Copies a build output (by its file name in the build folder) into the installation.
  void AddFile(const std::wstring& builtName, const std::wstring& relativeTarget);
  void RemoveFile(const std::wstring& relative);
  // The launcher INI file (UTF-16 with BOM); `name` defaults to the deliverable's.
  // Every installation has the platform x64 (its folder, and the default in
  // the INI file), so that a normal start gets past platform selection: a
  // content without a "[\Configuration" section gets those sections appended.
  void WriteIni(const std::wstring& content, const std::wstring& name = L"");
  void SetStandin(const std::wstring& section, const std::wstring& key, const std::wstring& value);
  void SetCompany(const std::wstring& company);
  // The start-screen program beside the launcher and the start screen's
  // shipped files under the common data folder (removed with the installation).
  void ShipStartScreen();
  void SetProduct(const std::wstring& product);

  RunResult Run(const std::wstring& arguments = L"", RunOptions options = {});
  Report Log() const;

 private:
  TempFolder folder_;
  std::wstring deliverable_;
  std::wstring exe_;
  std::wstring company_;
  std::wstring product_;
};

// After a run with a copy of the main DLL or the OEM information library
// (`plantedAs`) planted outside the search path: the copy ran exactly when
// it should have (it logs into the installation), and the start ended
// accordingly, normally or with message 9.
void ExpectPlantedCopy(const Installation& app, const RunResult& run, const std::wstring& plantedAs, bool loads);

}  // namespace testing_support
