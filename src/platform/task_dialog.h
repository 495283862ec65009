#pragma once
// Task dialogs (comctl32 version 6, which the launcher's manifest requests).
#include <windows.h>
#include <commctrl.h>

namespace platform {

// TaskDialogIndirect with no radio-button or verification results: its
// HRESULT (negative: failure) and the id of the chosen button.
HRESULT ShowTaskDialog(const TASKDIALOGCONFIG& config, int* chosenButton) noexcept;

// Tests answer the dialog in place of a user: the function sees the full
// configuration and sets the chosen button. Null restores the real dialog.
using TaskDialogFn = HRESULT (*)(const TASKDIALOGCONFIG& config, int* chosenButton);
void SetTaskDialogForTesting(TaskDialogFn fn) noexcept;

}  // namespace platform
