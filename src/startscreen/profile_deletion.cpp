#include "startscreen/profile_deletion.h"

#include "platform/folder_delete.h"
#include "platform/text.h"
#include "platform/ui.h"

void DeleteStaleProfile(const wchar_t* profileFolder) noexcept {
  int error = platform::DeleteFolderTree(profileFolder);
  if (error == 0) return;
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
