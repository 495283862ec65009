#pragma once
// What the registry says about the mirror of the user data folder: the
// folder recorded as mirrored ("UserDataDir") and the mark of a pass that did
// not complete ("MirrorIncomplete", beside it; its text is the folder the
// pass was for). Everything under HKEY_CURRENT_USER\<product key>; an empty
// product key reads as nothing recorded and writes nothing.
#include <windows.h>

#include "common/limits.h"

inline constexpr wchar_t kMirrorIncomplete[] = L"MirrorIncomplete";

struct MirrorState {
  wchar_t recorded[kPathChars] = {};  // "UserDataDir"; empty when not recorded
  bool marked = false;                // "MirrorIncomplete" is there
};

MirrorState ReadMirrorState(HKEY root, const wchar_t* productKey);

// Set before a pass writes anything, so that a pass cut off (a kill, a power
// cut) counts as one that had failures; removed once a pass completes. False
// when it is not set (no product key, or the registry refused it).
bool MarkMirrorIncomplete(HKEY root, const wchar_t* productKey, const wchar_t* userDataDir);
void ClearMirrorIncomplete(HKEY root, const wchar_t* productKey);
