#include "platform/task_dialog.h"

namespace platform {
namespace {

HRESULT ShowForReal(const TASKDIALOGCONFIG& config, int* chosenButton) {
  return TaskDialogIndirect(&config, chosenButton, nullptr, nullptr);
}

TaskDialogFn g_showTaskDialog = ShowForReal;

}  // namespace

HRESULT ShowTaskDialog(const TASKDIALOGCONFIG& config, int* chosenButton) noexcept {
  return g_showTaskDialog(config, chosenButton);
}

void SetTaskDialogForTesting(TaskDialogFn fn) noexcept { g_showTaskDialog = fn ? fn : ShowForReal; }

}  // namespace platform
