#pragma once
// Buffer capacities every part of the launcher shares, in characters with
// the terminator.
#include <cstddef>

constexpr size_t kPathChars = 260;        // a path: at most 259 characters
constexpr size_t kLongPathChars = 520;    // the main DLL's path and the translation file's
constexpr size_t kSearchPathChars = 3120; // the search path the launcher keeps

// How long a start waits for another launcher of the same user to finish its
// work in the user data folder (the mirror, the start screen's profile).
constexpr unsigned long kUserDataLockWaitMs = 30000;
