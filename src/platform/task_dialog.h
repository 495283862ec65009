#pragma once
// Task dialogs (comctl32 version 6, which the launcher's manifest requests).
// comctl32 is loaded when a dialog is about to be shown, not at start.
#include <windows.h>
#include <commctrl.h>

namespace platform {

// TaskDialogIndirect with no radio-button or verification results: its
// HRESULT (negative: failure) and the id of the chosen button. A comctl32
// that cannot be loaded, or has no TaskDialogIndirect, is a dialog that could
// not be shown: a negative result.
HRESULT ShowTaskDialog(const TASKDIALOGCONFIG& config, int* chosenButton) noexcept;

// The same with the dialog taken from the system library `libraryName`.
HRESULT ShowTaskDialogFrom(const wchar_t* libraryName, const TASKDIALOGCONFIG& config, int* chosenButton) noexcept;

// Tests answer the dialog in place of a user: the function sees the full
// configuration and sets the chosen button. Null restores the real dialog.
using TaskDialogFn = HRESULT (*)(const TASKDIALOGCONFIG& config, int* chosenButton);
void SetTaskDialogForTesting(TaskDialogFn fn) noexcept;

}  // namespace platform
