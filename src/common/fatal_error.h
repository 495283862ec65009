#pragma once
// The launcher's one way to fail, and its string table.
#include <windows.h>

enum StringId : unsigned {
  kStringFailed = 5,
  kStringComponentsMissing = 9,
  kStringMainComponentCorrupted = 10,
  kStringErrorPrefix = 11,
  kStringReinstallSuffix = 12,
  kStringUnsupportedDisplay = 14,
  kStringNoPlatform = 15,
  kStringKeepInstruction = 16,
  kStringKeepContent = 17,
  kStringKeepLink = 18,
  kStringResetLink = 19,
  kStringUnused56 = 20,
};

// Shows "Error: " + message (+ the reinstall suffix) in a box captioned with
// the launcher's path, in the foreground, echoes it to standard output and
// exits with 255. The start-up trace gets the message first.
// Returns 0 when one of its texts is missing from the string table, and in
// check mode, which counts the message as a problem and goes on.
int FatalError(unsigned messageId, bool withSuffix);

// Where the texts come from: the launcher's own module unless a test says otherwise.
void SetFatalErrorModule(HINSTANCE module);

// The main thread and the process of the start screen once it runs (0 and
// null: none); the launch keeps the process handle open until it ends. A
// fatal error asks that thread to close before the box is shown (its topmost
// window would hide the box, and no application follows), only while that
// program runs and the thread is still its own.
void SetFatalErrorStartScreen(unsigned long threadId, HANDLE process);
