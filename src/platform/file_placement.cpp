#include "platform/file_placement.h"

#include <windows.h>

#include "platform/file_faults.h"
#include "platform/files.h"

namespace platform {

using faults::FileCall;
using faults::Injected;

namespace {

bool Fail(unsigned long error) noexcept {
  SetLastError(error);
  return false;
}

PlaceResult Result(PlaceStatus status, const wchar_t* step, unsigned long error = 0) noexcept {
  PlaceResult result;
  result.status = status;
  result.step = step;
  result.error = error;
  return result;
}

// What a failed step left as the last error, read before anything else runs.
PlaceResult Failed(const wchar_t* step) noexcept { return Result(PlaceStatus::kFailed, step, GetLastError()); }

// An injected copy that stops part way: the first `bytes` bytes of the source
// land in the target, as a full disk or a dropped share leaves them.
void WritePart(const wchar_t* source, const wchar_t* target, int64_t bytes) noexcept {
  UniqueFileHandle in(CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  UniqueFileHandle out(CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  char buffer[4096];
  while (in && out && bytes > 0) {
    DWORD read = 0;
    DWORD wanted = bytes < static_cast<int64_t>(sizeof buffer) ? static_cast<DWORD>(bytes) : sizeof buffer;
    if (!ReadFile(in.get(), buffer, wanted, &read, nullptr) || read == 0) break;
    DWORD written = 0;
    WriteFile(out.get(), buffer, read, &written, nullptr);
    bytes -= read;
  }
}

bool CopyOnce(const wchar_t* source, const wchar_t* temporary) noexcept {
  return RetryWhileHeld([&] {
    faults::Injection injected = Injected(FileCall::kCopy, source, temporary, temporary);
    if (injected.error) {
      if (injected.stopAfterBytes >= 0) WritePart(source, temporary, injected.stopAfterBytes);
      return Fail(injected.error);
    }
    return CopyFileW(source, temporary, FALSE) != FALSE;
  });
}

// Takes the read-only attribute off an existing file; false when it is not a
// read-only file or the attribute stays.
bool MakeWritable(const wchar_t* path) noexcept {
  PathInfo info = ReadPathInfo(path);
  return info.kind == PathKind::kFile && info.IsReadOnly() && ClearReadOnly(path, info.attributes);
}

// A read-only leftover under the temporary name refuses the copy over it
// (error 5 on Windows): it loses the attribute and the copy is tried again.
bool CopyToTemporary(const wchar_t* source, const wchar_t* temporary) noexcept {
  if (CopyOnce(source, temporary)) return true;
  unsigned long error = GetLastError();
  if (error == ERROR_ACCESS_DENIED && MakeWritable(temporary)) return CopyOnce(source, temporary);
  return Fail(error);
}

bool Rename(const wchar_t* from, const wchar_t* to, bool replace, bool writeThrough) noexcept {
  DWORD flags = (replace ? MOVEFILE_REPLACE_EXISTING : 0) | (writeThrough ? MOVEFILE_WRITE_THROUGH : 0);
  return RetryWhileHeld([&] {
    unsigned long injected = Injected(FileCall::kRename, from, to, replace ? to : nullptr).error;
    return injected ? Fail(injected) : MoveFileExW(from, to, flags) != FALSE;
  });
}

// Windows refuses to replace a read-only file (error 5): one that an earlier
// copy left read-only loses the attribute and the rename is tried again.
bool RenameReplacing(const wchar_t* from, const wchar_t* to, bool writeThrough) noexcept {
  if (Rename(from, to, true, writeThrough)) return true;
  unsigned long error = GetLastError();
  if (error == ERROR_ACCESS_DENIED && MakeWritable(to)) return Rename(from, to, true, writeThrough);
  return Fail(error);
}

// The new file reaches the disk before it displaces a kept one: after a power
// cut the name never holds a file whose blocks were not written.
bool FlushToDisk(const wchar_t* path) noexcept {
  unsigned long injected = Injected(FileCall::kFlush, path).error;
  if (injected) return Fail(injected);
  UniqueFileHandle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  return file && FlushFileBuffers(file.get()) != FALSE;
}

// A temporary file that is not put in place goes; the error that ended the
// placement stays the last error.
void Discard(const wchar_t* temporary) noexcept {
  unsigned long error = GetLastError();
  if (!DeleteFilePath(temporary) && MakeWritable(temporary)) DeleteFilePath(temporary);
  SetLastError(error);
}

bool IsNameTaken(unsigned long error) noexcept { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

PlaceResult PlaceUnderNewName(const wchar_t* temporary, const wchar_t* target) noexcept {
  if (Rename(temporary, target, false, false)) return Result(PlaceStatus::kPlaced, L"");
  PlaceResult result = Failed(L"rename into place");
  Discard(temporary);
  if (IsNameTaken(result.error)) result.status = PlaceStatus::kTaken;
  return result;
}

// The old file goes to its keep name first; should the new one then not take
// its name, the old one is put back.
PlaceResult PlaceKeepingOld(const wchar_t* temporary, const wchar_t* target, const wchar_t* keepAs) noexcept {
  if (!FlushToDisk(temporary)) {
    PlaceResult result = Failed(L"flush");
    Discard(temporary);
    return result;
  }
  if (!RenameReplacing(target, keepAs, true)) {
    PlaceResult result = Failed(L"keep");
    Discard(temporary);
    return result;
  }
  MakeWritable(keepAs);  // a kept copy is never read-only
  if (Rename(temporary, target, false, true)) return Result(PlaceStatus::kPlaced, L"");
  PlaceResult result = Failed(L"rename into place");
  Rename(keepAs, target, false, true);
  Discard(temporary);
  return result;
}

}  // namespace

bool TemporaryPathFor(const wchar_t* target, text::Span out) noexcept {
  const wchar_t* slash = text::FindLast(target, L'\\');
  if (!slash) return false;
  return text::CopyN(out, target, static_cast<size_t>(slash - target) + 1) && text::Append(out, kTemporaryFileName);
}

PlaceResult PlaceTemporary(const wchar_t* temporary, const wchar_t* target, Placement how,
                           const wchar_t* keepAs) noexcept {
  switch (how) {
    case Placement::kNewName:
      return PlaceUnderNewName(temporary, target);
    case Placement::kKeepOld:
      return PlaceKeepingOld(temporary, target, keepAs);
    case Placement::kReplaceOwn:
      break;
  }
  if (RenameReplacing(temporary, target, false)) return Result(PlaceStatus::kPlaced, L"");
  PlaceResult result = Failed(L"rename into place");
  Discard(temporary);
  return result;
}

PlaceResult PlaceCopy(const wchar_t* source, const wchar_t* target, Placement how, const wchar_t* keepAs,
                      unsigned long sourceAttributes) noexcept {
  wchar_t temporary[MAX_PATH];
  if (!TemporaryPathFor(target, temporary)) return Result(PlaceStatus::kTooLong, L"temporary name");
  if (!CopyToTemporary(source, temporary)) {
    PlaceResult result = Failed(L"copy");
    Discard(temporary);  // a copy that stopped part way leaves part of the file
    return result;
  }
  // The copy carries the source's attributes; a read-only copy could never be
  // replaced, nor written by the application.
  if (sourceAttributes == kAttributesUnknown) sourceAttributes = ReadPathInfo(temporary).attributes;
  if (!ClearReadOnly(temporary, sourceAttributes)) {
    PlaceResult result = Failed(L"clear the read-only attribute");
    Discard(temporary);
    return result;
  }
  return PlaceTemporary(temporary, target, how, keepAs);
}

PlaceResult PlaceMove(const wchar_t* source, const wchar_t* target) noexcept {
  if (Rename(source, target, false, false)) return Result(PlaceStatus::kPlaced, L"");
  PlaceResult result = Failed(L"rename");
  if (IsNameTaken(result.error)) result.status = PlaceStatus::kTaken;
  if (result.error != ERROR_NOT_SAME_DEVICE) return result;
  // Another volume: a complete copy first, then the source goes.
  result = PlaceCopy(source, target, Placement::kNewName);
  if (result.Placed() && !DeleteFilePath(source)) {
    // The file is in place; only its source stayed behind as well.
    result.step = L"delete the source after its copy";
    result.error = GetLastError();
  }
  return result;
}

bool RemoveLeftoverTemporary(const wchar_t* folder) noexcept {
  wchar_t path[MAX_PATH];
  if (text::Format(path, L"%s\\%s", folder, kTemporaryFileName) < 0) return true;  // none can be there
  PathInfo info = ReadPathInfo(path);
  if (info.kind == PathKind::kNone) return true;
  if (info.kind != PathKind::kFile) return false;
  if (info.IsReadOnly()) ClearReadOnly(path, info.attributes);
  return DeleteFilePath(path);
}

}  // namespace platform
