#include "platform/task_dialog.h"

#include "platform/system_library.h"
#include "platform/unique_any.h"

namespace platform {
namespace {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG* config, int* button, int* radioButton,
                                              BOOL* verificationChecked);

HRESULT ShowForReal(const TASKDIALOGCONFIG& config, int* chosenButton) {
  return ShowTaskDialogFrom(L"comctl32.dll", config, chosenButton);
}

TaskDialogFn g_showTaskDialog = ShowForReal;

}  // namespace

HRESULT ShowTaskDialog(const TASKDIALOGCONFIG& config, int* chosenButton) noexcept {
  return g_showTaskDialog(config, chosenButton);
}

HRESULT ShowTaskDialogFrom(const wchar_t* libraryName, const TASKDIALOGCONFIG& config, int* chosenButton) noexcept {
  // Released again once the dialog has closed: it is needed once per upgrade.
  UniqueModule library(LoadSystemLibrary(libraryName, SystemLibrary::kSideBySide));
  if (!library) return MissingExportResult();
  auto show = reinterpret_cast<TaskDialogIndirectFn>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "TaskDialogIndirect")));
  if (!show) return MissingExportResult();
  return show(&config, chosenButton, nullptr, nullptr);
}

void SetTaskDialogForTesting(TaskDialogFn fn) noexcept { g_showTaskDialog = fn ? fn : ShowForReal; }

}  // namespace platform
