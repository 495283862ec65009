#pragma once
// The start screen's parameter file: the profile's "ini.xml" with this
// start's product, user, folder and status values.
#include <windows.h>

#include "platform/heap_text.h"
#include "startscreen/start_screen.h"

// How far writing the parameter file came, for the trace.
enum class ParameterFileStep {
  kWritten,       // saved with every element set
  kCreate,        // the document could not be created
  kMemory,        // a text could not be allocated
  kTemplateCopy,  // the file did not load and the template could not be copied
  kTemplateLoad,  // the template's copy did not load either
  kRoot,          // no root element
  kParseError,    // loaded with a parse error
  kElement,       // an element is missing, or its text could not be read or set
  kSave,          // the save failed
};

struct ParameterFileOutcome {
  HRESULT status = S_OK;
  ParameterFileStep step = ParameterFileStep::kWritten;
  bool templateCopied = false;
  const wchar_t* element = nullptr;  // the element path of kElement
  unsigned long error = 0;           // the system's error of kTemplateCopy

  HRESULT At(ParameterFileStep where, HRESULT result) noexcept {
    step = where;
    status = result;
    return result;
  }
};

// Loads the parameter file (replacing it by the shipped template when it
// cannot be loaded), sets the texts of the fixed list of elements and saves
// it; nothing is saved unless every element was set. S_OK, S_FALSE for a
// missing element, E_FAIL when the template cannot be copied or the document
// has a parse error, E_OUTOFMEMORY, or the failing DOM call's status.
HRESULT WriteStartScreenParams(const StartScreenParams& params, const wchar_t* parameterFile,
                               const wchar_t* profileFolder) noexcept;

// The trace line of the result: the status in hex and what it means.
void TraceParameterFileOutcome(const wchar_t* parameterFile, const ParameterFileOutcome& outcome) noexcept;

// The debug line for a parameter file that did not parse, the reason's line
// feeds turned into blanks so that it stays one line.
platform::HeapText FormatParseErrorLine(const wchar_t* parameterFile, const wchar_t* reason, long line,
                                        long position) noexcept;
