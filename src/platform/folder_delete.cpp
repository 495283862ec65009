#include "platform/folder_delete.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/heap_text.h"
#include "platform/text.h"

namespace platform {

int DeleteFolderTree(const wchar_t* path) noexcept {
  // The shell takes a list of names ending in an empty one: the path needs a
  // second terminator.
  size_t length = text::Length(path);
  HeapText from = AllocateText(length + 2);
  if (!from) return ERROR_NOT_ENOUGH_MEMORY;
  text::Copy(text::Span(from.get(), length + 2), path);
  SHFILEOPSTRUCTW operation{};
  operation.hwnd = nullptr;
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.get();
  operation.pTo = nullptr;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
  operation.lpszProgressTitle = nullptr;
  return SHFileOperationW(&operation);
}

}  // namespace platform
