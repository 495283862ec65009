#include "userdata/registry_state.h"

bool ReadUserDataState(const wchar_t*, const wchar_t*, bool, const UpgradePromptInputs&) { return false; }
void MarkProfilesUpgraded(const wchar_t*) {}
void RecordUserDataDir(const wchar_t*, const wchar_t*) {}
void ForgetUserDataDir(const wchar_t*) {}
void ReadInstallerBuild(const wchar_t*, text::Span out) { text::Clear(out); }
