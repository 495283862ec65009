#include "startscreen/profile_deletion.h"

#include "common/trace.h"
#include "platform/files.h"
#include "platform/folder_delete.h"
#include "platform/text.h"
#include "platform/ui.h"

void DeleteStaleProfile(const wchar_t* profileFolder) noexcept {
  // Only the trace asks whether there was anything to delete.
  bool existed = trace::On() && platform::FindEntry(profileFolder).found;
  int error = platform::DeleteFolderTree(profileFolder);
  if (error == 0) {
    trace::Line(L"stale profile folder deleted: %s", profileFolder);
    return;
  }
  if (existed) {
    trace::Line(L"stale profile folder %s not deleted: the shell's error %d (0x%X)", profileFolder, error,
                static_cast<unsigned>(error));
  } else {
    trace::Line(L"a new profile: there is no folder %s to delete yet (the shell answered %d)", profileFolder, error);
  }
  platform::HeapText line = FormatDeleteFailedLine(profileFolder, error);
  if (line) platform::DebugOutput(line.get());
}

platform::HeapText FormatDeleteFailedLine(const wchar_t* profileFolder, int error) noexcept {
  size_t chars = text::Length(profileFolder) + 48;  // the fixed text and a number
  platform::HeapText line = platform::AllocateText(chars);
  if (!line) return line;
  if (text::Format(text::Span(line.get(), chars), L"Delete directory '%s' invalid. Error=%d.", profileFolder, error) < 0) {
    return platform::HeapText();
  }
  return line;
}
