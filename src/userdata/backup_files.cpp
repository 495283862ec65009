#include "userdata/backup_files.h"

#include "common/limits.h"
#include "common/trace.h"
#include "platform/file_placement.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/text.h"

namespace {

constexpr int kLastBackupNumber = 99;

// A new "<folder>\BackUpCfgNN": the first number whose folder can be created.
// False when none can (all 99 taken) or the name does not fit its buffer:
// an earlier backup is never written into.
bool MakeNumberedBackupFolder(const wchar_t* folder, text::Span out) {
  for (int number = 1; number <= kLastBackupNumber; ++number) {
    if (text::Format(out, L"%s\\BackUpCfg%02d", folder, number) < 0) {
      trace::Line(L"no backup folder: %s\\BackUpCfgNN does not fit 259 characters: nothing is moved", folder);
      return false;
    }
    if (platform::CreateFolder(out.data)) {
      trace::Line(L"backup folder %s made", out.data);
      return true;
    }
  }
  trace::Line(L"no backup folder: BackUpCfg01 to BackUpCfg99 cannot be made in %s: nothing is moved", folder);
  return false;
}

// "<backup folder>\" from the given folder or a new numbered one.
bool PrepareBackupFolder(const wchar_t* folder, const wchar_t* givenFolder, text::Span out) {
  bool named = givenFolder && *givenFolder ? text::Copy(out, givenFolder) : MakeNumberedBackupFolder(folder, out);
  if (named && text::Append(out, L"\\")) return true;
  if (named) trace::Line(L"backup folder %s: no file name fits after it: nothing is moved", out.data);
  return false;
}

void TraceNotPlaced(const wchar_t* source, const wchar_t* target, const platform::PlaceResult& result) {
  if (result.status == platform::PlaceStatus::kTaken) {
    trace::Line(L"settings file %s: %s already exists: left in place", source, target);
  } else if (result.status == platform::PlaceStatus::kTooLong) {
    trace::Line(L"settings file %s: the temporary name beside %s does not fit 259 characters: left in place", source,
                target);
  } else if (trace::On()) {
    trace::Line(L"settings file %s could not be %s %s (%s: %s): left in place", source,
                text::Equal(result.step, L"rename") ? L"moved to" : L"copied to", target, result.step,
                trace::ErrorText(result.error).get());
  }
}

// Moves one match by renaming it (nothing is copied, so no half file can
// arise), or copies it whole when the source stays. A path that does not fit
// its buffer, or a name already taken in the backup folder, leaves the file
// where it is.
void BackUpFile(const wchar_t* sourcePrefix, const wchar_t* targetPrefix, const wchar_t* name, int deleteAfterCopy) {
  wchar_t source[kPathChars];
  wchar_t target[kPathChars];
  if (!text::Copy(source, sourcePrefix) || !text::Append(source, name) || !text::Copy(target, targetPrefix) ||
      !text::Append(target, name)) {
    trace::Line(L"settings file %s%s: its path or its backup's does not fit 259 characters: left in place",
                sourcePrefix, name);
    return;
  }
  platform::PlaceResult result = deleteAfterCopy ? platform::PlaceMove(source, target)
                                                 : platform::PlaceCopy(source, target, platform::Placement::kNewName);
  if (!result.Placed()) {
    TraceNotPlaced(source, target, result);
  } else if (!deleteAfterCopy) {
    trace::Line(L"settings file %s copied to %s", source, target);
  } else if (!result.step[0]) {
    trace::Line(L"settings file %s moved to %s", source, target);
  } else if (trace::On()) {
    trace::Line(L"settings file %s copied to %s, but could not be deleted (%s)", source, target,
                trace::ErrorText(result.error).get());
  }
}

}  // namespace

int BackUpFiles(const wchar_t* folder, const wchar_t* pattern, const wchar_t* backupFolder, int deleteAfterCopy) {
  wchar_t searchSpec[kPathChars] = {};
  wchar_t sourcePrefix[kPathChars] = {};
  if (text::Format(searchSpec, L"%s\\%s", folder, pattern) < 0 || text::Format(sourcePrefix, L"%s\\", folder) < 0) {
    trace::Line(L"no backup: %s\\%s does not fit 259 characters", folder, pattern);
    return 0;
  }
  wchar_t targetPrefix[kPathChars] = {};
  if (!PrepareBackupFolder(folder, backupFolder, targetPrefix)) return 0;

  platform::FolderListing listing;
  if (!listing.Start(searchSpec)) {
    if (trace::On()) trace::Line(L"no file matches %s (%s)", searchSpec, trace::ErrorText(listing.Error()).get());
    return 0;
  }
  do {
    if (listing.IsDotEntry() || listing.IsFolder()) continue;
    BackUpFile(sourcePrefix, targetPrefix, listing.Name(), deleteAfterCopy);
  } while (listing.Next());
  return 1;
}
