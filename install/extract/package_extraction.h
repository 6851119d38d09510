#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/extract/folder_times.h"
#include "install/extract/output_folder.h"
#include "install/extract/staging_area.h"
#include "install/extract/streamed_staging.h"
#include "zip/zip_entry.h"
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
  // The commit's flushes (CommitOptions::flush): the staged files are on disk before the journal,
  // and the install folder before anything registers the installation.
  bool flush = true;
  // What the next start needs to register the installation should this run end between the
  // commit and the registration (CommitOptions::registration). Empty: nothing is left to do after
  // the commit, and its journal goes at once; otherwise the caller calls RetireJournal once the
  // installation is registered.
  std::string registration;
  // Called before each of the commit's renames (CommitOptions::beforeRename).
  std::function<void(int done, int count)> beforeRename;
  // Called once the package has been read for the last time, before the flush. The job deletes
  // the package there: a flush would otherwise write its bytes to disk only for them to be
  // deleted a moment later.
  std::function<void()> packageRead;
  // Called for each entry the extraction reads from the central directory, in order, with whether
  // it is a folder's (the job keeps the list for its record of the installed files).
  std::function<void(const zip::ZipEntry& entry, bool isFolder)> entryRead;
  // What was staged while the package downloaded (after StreamedStaging::Finish): when it is
  // open, its staging area is the one the extraction fills, and each entry it streamed is taken
  // as it is where the central directory describes exactly that entry at that offset (waiting
  // for its decoding where that is not done yet). The caller has checked the package's signature
  // first. Unset: every entry is extracted here.
  StreamedStaging* streamed = nullptr;
  // The package is deleted once it is read (packageRead does it): the bytes of the entries taken
  // from streaming are then freed as they are taken (ConsumedPackage), which leaves the deletion
  // little to do.
  bool packageDeleted = false;
};

// Whether an extraction installed the package, and if not, why. These are the only ways an
// extraction fails, and each one fails the installation, because after it the install folder
// does not hold the package:
//   - kPackageUnreadable: the package is not a ZIP archive (or cannot be read), or it holds no
//     entries. Nothing is installed; a product that "installs" nothing would be launched and
//     registered for files that are not there.
//   - kInstallFolderUnusable: the install folder cannot be made or opened. Nothing can be written.
//   - kNotEnoughSpace: before the first write, the entries' declared sizes add up to more than the
//     install folder's file system has free for the user. The staged files stand beside the
//     files they replace until the commit, so these count for nothing. Extracting would only
//     fill the disk and fail midway, so nothing is written.
//   - kEntryNotInstalled: at least one entry is not in place after the replacement steps: its
//     record cannot be read or its name is refused, its data is corrupt (CRC-32 or size mismatch,
//     undecodable, an unknown method, a data descriptor that disagrees with the central
//     directory), it needs a password, writing failed (a full disk, a file size limit, a read-only
//     folder), something in its way could not be moved, its stored name differs from another
//     entry's yet decodes to the same path (only one of the two could stand there), a file and a
//     folder of the package meet at its path or at a folder above it, or the commit could not
//     put it in place. Each such entry is in `failedEntries` with the reason. A flush failing
//     counts too: the written data may not be on disk.
// Any of them leaves the install folder exactly as it was before: nothing of the package is put
// in place unless all of it is. Everything else is not a failure: the second pass, a replaced
// file that cannot reach the temporary folder, the same stored name twice (the later entry wins,
// as archivers do).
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

// Installs every entry of the package archive in `installDir`, all or nothing.
//
// Before the first write the free space is checked (see kNotEnoughSpace). First pass, entry by
// entry: the entry is staged (StagingArea: written under the installer's own name in the install
// folder's staging folder, verified by size and CRC-32, given its mode and times) and `progress`
// hears of it. A file that comes out empty is noted; second pass, when some came out empty:
// those entries (by exact name) are staged again in the same way. Then `packageRead`. When
// every entry is staged and verified, the commit (CommitStaged) puts them all in place by
// renames under a journal, the replaced files going with the staging folder, and then the
// folders of folder entries get their stored times (only now, as every file put in a folder
// changes its time); one that stands in
// the way as the other kind (a folder where a file goes, or a file where a folder goes) goes to
// "<tempFolder><random><index>.del" and is scheduled for deletion at the next restart (or, when
// it cannot leave the install folder, waits there as "<installDir><random><index>.del").
// Should anything fail before the commit, the staging folder is removed and nothing else has
// changed. A file of the install folder that is not in the package is never touched.
//
// Temporary names left by a run that was killed are removed from every folder this run writes
// into. Nothing is ever written, moved or deleted outside `installDir`: entry names are made safe
// and links inside the folder are never followed. A package that cannot be opened extracts
// nothing and reports no progress.
ExtractionResult ExtractPackage(const std::filesystem::path& packageFile, const std::filesystem::path& installDir,
                                const ExtractionProgress& progress, const ExtractionEnvironment& environment);

// Settles a commit an earlier run left unfinished in `installDir`, if there is one (the start-up
// does it before any job; this is for callers without one). Making a staging folder afresh
// would otherwise take files the journal still counts on, so it comes before StreamedStaging.
void SettleUnfinishedCommit(const std::filesystem::path& installDir, const ExtractionEnvironment& environment);

// The two halves of ExtractPackage, for a caller that times them apart: the staging (everything
// up to the commit, `result` saying whether every entry was staged), then the commit. A staged
// package that is not committed is removed when it goes.
struct StagedPackage {
  ExtractionResult result;
  OutputFolder installFolder;
  StagingArea staging;
  FolderTimes folderTimes;
};
StagedPackage StagePackage(const std::filesystem::path& packageFile, const std::filesystem::path& installDir,
                           const ExtractionProgress& progress, const ExtractionEnvironment& environment);
ExtractionResult CommitPackage(StagedPackage& staged, const ExtractionEnvironment& environment);

}  // namespace install
