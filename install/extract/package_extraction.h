#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "zip/zip_result.h"

namespace install {

// Called after each entry of the first pass with the entry's index and the entry count.
using ExtractionProgress = std::function<void(int index, int count)>;

// What extraction takes from the machine, passed in so that tests can stand in for it.
struct ExtractionEnvironment {
  // Where replaced files finally go (the user's private temporary folder). Empty when there is
  // none: replaced files then wait in the install folder.
  std::filesystem::path tempFolder;
  // Records a path for deletion at the next restart; the result is not used.
  std::function<bool(const std::filesystem::path&)> scheduleDeleteAtReboot;
  // Moves a replaced file from the install folder to the temporary folder, never copying: across
  // volumes it fails and the file stays in the install folder. Empty: rename(2).
  std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> moveToTempFolder;
  // Flushes the install folder's file system once at the end, so that the extracted files are on
  // disk before anything registers them as installed.
  bool flush = true;
  // Called once the package has been read for the last time, before the flush. The job deletes
  // the package there: a flush would otherwise write its bytes to disk only for them to be
  // deleted a moment later.
  std::function<void()> packageRead;
};

// Whether an extraction installed the package, and if not, why. These are the only ways an
// extraction fails, and each one fails the installation, because after it the install folder
// does not hold the package:
//   - kPackageUnreadable: the package is not a ZIP archive (or cannot be read), or it holds no
//     entries. Nothing is installed; a product that "installs" nothing would be launched and
//     registered for files that are not there.
//   - kInstallFolderUnusable: the install folder cannot be made or opened. Nothing can be written.
//   - kNotEnoughSpace: before the first write, the entries' declared sizes add up to more than the
//     install folder's file system has free for the user (counting back the files they replace).
//     Extracting would only fill the disk and fail midway, so nothing is written.
//   - kEntryNotInstalled: at least one entry is not in place after the replacement steps: its
//     record cannot be read or its name is refused, its data is corrupt (CRC-32 or size mismatch,
//     undecodable, an unknown method, a data descriptor that disagrees with the central
//     directory), it needs a password, writing failed (a full disk, a file size limit, a read-only
//     folder), something in its way could not be moved, its stored name differs from another
//     entry's yet decodes to the same path (only one of the two could stand there), or a file and
//     a folder of the package meet at its path or at a folder above it. Each such entry is in
//     `failedEntries` with the reason. The final flush failing counts too: the written data may
//     not be on disk.
// Everything else is not a failure: an entry that only came out after its replacement steps, the
// second pass, a replaced file that cannot reach the temporary folder, the same stored name twice
// (the later entry wins, as archivers do).
enum class ExtractionProblem {
  kNone,
  kPackageUnreadable,
  kInstallFolderUnusable,
  kNotEnoughSpace,
  kEntryNotInstalled,
};

struct FailedEntry {
  int index = 0;
  std::string name;  // as decoded, or as stored when the record could not be read
  std::string why;
  // The kind of failure: the package's data (kBadData, kDataMismatch...), or the file system's
  // (kCannotOpen, kWriteFailed); kOk for a name refused before anything was read.
  zip::ZipResult result = zip::ZipResult::kOk;
};

struct ExtractionResult {
  ExtractionProblem problem = ExtractionProblem::kNone;
  std::vector<FailedEntry> failedEntries;
  // One line for the log: what failed, with a path or figures where they help.
  std::string detail;

  bool installed() const { return problem == ExtractionProblem::kNone; }
};

// Extracts every entry of the package archive into `installDir`.
//
// Before the first write the free space is checked (see kNotEnoughSpace). First pass, entry by
// entry: the entry is written beside its target under a temporary name, verified (size and
// CRC-32), given its times, and renamed over the target, so a file already there is only ever
// replaced by a verified new one and stays as it was when the entry fails. When the new file
// cannot take the target's place (a folder stands where a file goes, or a file where a folder
// goes), whatever stands there is moved to "<installDir><random><index>.del" and the entry is
// extracted once more: if that works, the moved file goes on to "<tempFolder><random><index>.del"
// and is scheduled for deletion at the next restart (or, when it cannot leave the install folder,
// is scheduled there); if it does not, the moved file is put back. A file that comes out empty is
// noted, and `progress` hears of every entry. Second pass, when some came out empty: those entries
// (by exact name) are extracted again in the same way. Then the folders of folder entries get
// their stored times (only now, as every file written into a folder changes its time). Last,
// `packageRead`, then one flush of the file system.
//
// Temporary names left by a run that was killed are removed from every folder this run writes
// into. Nothing is ever written, moved or deleted outside `installDir`: entry names are made safe
// and links inside the folder are never followed. A package that cannot be opened extracts
// nothing and reports no progress.
ExtractionResult ExtractPackage(const std::filesystem::path& packageFile, const std::filesystem::path& installDir,
                                const ExtractionProgress& progress, const ExtractionEnvironment& environment);

}  // namespace install
