#include "startscreen/parameter_file.h"

#include "common/trace.h"
#include "platform/com_apartment.h"
#include "platform/file_placement.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/xml_document.h"
#include "startscreen/joined_text.h"
#include "startscreen/node_text.h"

namespace {

constexpr wchar_t kStartString[] = L"MainAppParams/Status/StartString";
constexpr wchar_t kString[] = L"MainAppParams/Status/String";

// The status text: the shipped one, with the installer build in brackets
// when there is one. Always derived from StartString, so it never repeats.
HRESULT SetStatusText(const platform::XmlNode& root, const wchar_t* installerBuild,
                      const wchar_t** failedPath) noexcept {
  if (!installerBuild[0]) return CopyNodeText(root, kStartString, kString, failedPath);
  platform::XmlNode source;
  HRESULT status = root.SelectSingle(kStartString, source);
  if (status == S_OK) {
    platform::XmlText startString;
    status = source.GetText(startString);
    if (SUCCEEDED(status)) {
      platform::HeapText combined = JoinTexts({startString.get(), L" (", installerBuild, L")"});
      if (!combined) return E_OUTOFMEMORY;
      return SetNodeText(root, kString, combined.get(), failedPath);
    }
  }
  if (failedPath) *failedPath = kStartString;
  return status;
}

enum class StepKind { kSet, kCopy, kStatus };

struct ElementStep {
  StepKind kind;
  const wchar_t* path;
  const wchar_t* value;  // the text to set, or the element to copy from
};

// Sets every element in its order; at the first that fails, its path goes
// to `failedPath` and nothing more is done.
HRESULT SetParameterElements(const platform::XmlNode& root, const StartScreenParams& params,
                             const wchar_t* profileFolder, const wchar_t** failedPath) noexcept {
  platform::HeapText htmls = JoinTexts({profileFolder, L"\\htmls"});
  platform::HeapText source = JoinTexts({params.commonDataDir, L"\\ss20\\ktss_files"});
  platform::HeapText samples = JoinTexts({params.userDataDir, L"\\Samples"});
  platform::HeapText testDrive = JoinTexts({params.userDataDir, L"\\TestDrive"});
  platform::HeapText nnmsstcs = JoinTexts({params.userDataDir, L"\\nnmsstcs"});
  if (!htmls || !source || !samples || !testDrive || !nnmsstcs) return E_OUTOFMEMORY;
  const ElementStep steps[] = {
      {StepKind::kSet, L"MainAppParams/Name", params.productTitle},
      {StepKind::kSet, L"MainAppParams/Version", params.versionText},
      {StepKind::kCopy, L"MainAppParams/AppNames/Caption", L"MainAppParams/AppNames/StartCaption"},
      {StepKind::kSet, L"MainAppParams/UserInfo/UserName", params.registeredUser},
      {StepKind::kSet, L"MainAppParams/UserInfo/CompanyName", params.registeredCompany},
      {StepKind::kSet, L"MainAppParams/DdeServer/AppName", params.ddeServerAppName},
      {StepKind::kSet, L"MainAppParams/PagesPath/HTMLsPath", htmls.get()},
      {StepKind::kSet, L"MainAppParams/Dirs/KtSsFilesSource", source.get()},
      {StepKind::kSet, L"MainAppParams/Dirs/SamplesPath", samples.get()},
      {StepKind::kSet, L"MainAppParams/Dirs/TestDrivePath", testDrive.get()},
      {StepKind::kSet, L"MainAppParams/Dirs/NnmsstcsPath", nnmsstcs.get()},
      {StepKind::kStatus, kString, params.installerBuild},
      {StepKind::kSet, L"MainAppParams/Status/Value", L"1"},
      {StepKind::kSet, L"MainAppParams/Commands/ShowTab", L""},
      {StepKind::kSet, L"MainAppParams/Commands/ShowHtmlPage", L""},
      {StepKind::kSet, L"MainAppParams/Commands/ShowHtmlElementById", L""},
  };
  for (const ElementStep& step : steps) {
    HRESULT status = step.kind == StepKind::kSet    ? SetNodeText(root, step.path, step.value, failedPath)
                     : step.kind == StepKind::kCopy ? CopyNodeText(root, step.value, step.path, failedPath)
                                                    : SetStatusText(root, step.value, failedPath);
    if (status != S_OK) return status;
  }
  return S_OK;
}

HRESULT ReportParseError(const platform::XmlDocument& document, const wchar_t* parameterFile) noexcept {
  platform::XmlParseError error;
  HRESULT status = document.LastParseError(error);
  if (FAILED(status)) return status;
  platform::HeapText line = FormatParseErrorLine(parameterFile, error.reason.get(), error.line, error.position);
  if (line) platform::DebugOutput(line.get());
  trace::Line(L"parameter file %s does not parse: %s at line %d at %d", parameterFile, error.reason.get(),
              static_cast<int>(error.line), static_cast<int>(error.position));
  return E_FAIL;
}

// Loads the parameter file; when it cannot be loaded, the shipped template
// replaces it and is loaded once more.
HRESULT LoadParameterFile(platform::XmlDocument& document, platform::XmlFilePath& path,
                          const wchar_t* parameterFile, const wchar_t* commonDataDir, bool& successful,
                          ParameterFileOutcome& outcome) noexcept {
  HRESULT status = document.Load(path, successful);
  if (status == S_OK || successful) return S_OK;
  platform::HeapText templatePath = JoinTexts({commonDataDir, L"\\ss20\\ktss_files\\ini.xml"});
  if (!templatePath) return outcome.At(ParameterFileStep::kMemory, E_OUTOFMEMORY);
  trace::Line(L"parameter file %s not loaded (0x%08lX): the template %s is copied over it", parameterFile,
              static_cast<unsigned long>(status), templatePath.get());
  platform::PlaceResult copied =
      platform::PlaceCopy(templatePath.get(), parameterFile, platform::Placement::kReplaceOwn);
  if (!copied.Placed()) {
    outcome.error = copied.status == platform::PlaceStatus::kTooLong ? ERROR_FILENAME_EXCED_RANGE : copied.error;
    return outcome.At(ParameterFileStep::kTemplateCopy, E_FAIL);
  }
  outcome.templateCopied = true;
  status = document.Load(path, successful);
  return status == S_OK ? S_OK : outcome.At(ParameterFileStep::kTemplateLoad, status);
}

// Saved under the temporary name and put in place whole: a save cut off
// never leaves half a parameter file.
HRESULT SaveWhole(platform::XmlDocument& document, const wchar_t* parameterFile) noexcept {
  wchar_t temporary[MAX_PATH];
  if (!platform::TemporaryPathFor(parameterFile, temporary)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  platform::XmlFilePath path;
  if (FAILED(path.Make(temporary))) return E_OUTOFMEMORY;
  HRESULT status = document.Save(path);
  if (status != S_OK) {
    platform::DeleteFilePath(temporary);  // whatever part of it was written
    return status;
  }
  platform::PlaceResult placed = platform::PlaceTemporary(temporary, parameterFile, platform::Placement::kReplaceOwn);
  return placed.Placed() ? S_OK : HRESULT_FROM_WIN32(placed.error);
}

HRESULT WriteParameterDocument(const StartScreenParams& params, const wchar_t* parameterFile,
                               const wchar_t* profileFolder, ParameterFileOutcome& outcome) noexcept {
  platform::XmlDocument document;
  HRESULT status = document.Create();
  if (FAILED(status)) return outcome.At(ParameterFileStep::kCreate, status);
  platform::XmlFilePath path;
  if (FAILED(path.Make(parameterFile))) return outcome.At(ParameterFileStep::kMemory, E_OUTOFMEMORY);
  bool successful = false;
  status = LoadParameterFile(document, path, parameterFile, params.commonDataDir, successful, outcome);
  if (status != S_OK) return status;
  platform::XmlNode root;
  status = document.Root(root);
  if (FAILED(status)) return outcome.At(ParameterFileStep::kRoot, status);
  if (!successful) return outcome.At(ParameterFileStep::kParseError, ReportParseError(document, parameterFile));
  if (!root) return outcome.At(ParameterFileStep::kRoot, S_FALSE);  // loaded, yet nothing to select from
  status = SetParameterElements(root, params, profileFolder, &outcome.element);
  if (status != S_OK) {
    bool memory = status == E_OUTOFMEMORY && !outcome.element;
    return outcome.At(memory ? ParameterFileStep::kMemory : ParameterFileStep::kElement, status);
  }
  status = SaveWhole(document, parameterFile);
  return outcome.At(status == S_OK ? ParameterFileStep::kWritten : ParameterFileStep::kSave, status);
}

}  // namespace

HRESULT WriteStartScreenParams(const StartScreenParams& params, const wchar_t* parameterFile,
                               const wchar_t* profileFolder) noexcept {
  ParameterFileOutcome outcome;
  {
    // The document and everything taken from it go before the apartment does.
    platform::ComApartment apartment;
    WriteParameterDocument(params, parameterFile, profileFolder, outcome);
  }
  TraceParameterFileOutcome(parameterFile, outcome);
  return outcome.status;
}

void TraceParameterFileOutcome(const wchar_t* parameterFile, const ParameterFileOutcome& outcome) noexcept {
  if (!trace::On()) return;
  unsigned long status = static_cast<unsigned long>(outcome.status);
  const wchar_t* format = L"parameter file %s: 0x%08lX (%s)";
  switch (outcome.step) {
    case ParameterFileStep::kWritten:
      trace::Line(format, parameterFile, status,
                  outcome.templateCopied ? L"template copied, then written" : L"written");
      break;
    case ParameterFileStep::kCreate:
      trace::Line(format, parameterFile, status, L"the XML document cannot be created; nothing touched");
      break;
    case ParameterFileStep::kMemory:
      trace::Line(format, parameterFile, status, L"out of memory; nothing saved");
      break;
    case ParameterFileStep::kTemplateCopy:
      trace::Line(L"parameter file %s: 0x%08lX (not loaded, and the template cannot be copied: %s)", parameterFile,
                  status, trace::ErrorText(outcome.error).get());
      break;
    case ParameterFileStep::kTemplateLoad:
      trace::Line(format, parameterFile, status, L"template copied, but the copy cannot be loaded either");
      break;
    case ParameterFileStep::kRoot:
      trace::Line(format, parameterFile, status, L"no root element; nothing saved");
      break;
    case ParameterFileStep::kParseError:
      trace::Line(format, parameterFile, status,
                  outcome.templateCopied ? L"template copied, but it has a parse error; nothing saved"
                                         : L"parse error; nothing saved");
      break;
    case ParameterFileStep::kElement:
      trace::Line(outcome.status == S_FALSE ? L"parameter file %s: 0x%08lX (element %s missing; nothing saved)"
                                            : L"parameter file %s: 0x%08lX (element %s cannot be read or set; "
                                              L"nothing saved)",
                  parameterFile, status, outcome.element ? outcome.element : L"");
      break;
    case ParameterFileStep::kSave:
      trace::Line(format, parameterFile, status, L"save failed");
      break;
  }
}

platform::HeapText FormatParseErrorLine(const wchar_t* parameterFile, const wchar_t* reason, long line,
                                        long position) noexcept {
  platform::HeapText oneLineReason = JoinTexts({reason});
  if (!oneLineReason) return oneLineReason;
  for (wchar_t* c = oneLineReason.get(); *c; ++c) {
    if (*c == L'\n') *c = L' ';
  }
  // The fixed text and two numbers of at most 11 characters each.
  size_t chars = text::Length(parameterFile) + text::Length(reason) + 64;
  platform::HeapText message = platform::AllocateText(chars);
  if (!message) return message;
  if (text::Format(text::Span(message.get(), chars), L"can't load '%s' - '%s' at line %d at %d\r\n", parameterFile,
                   oneLineReason.get(), static_cast<int>(line), static_cast<int>(position)) < 0) {
    return platform::HeapText();
  }
  return message;
}
