#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "install/extract/output_folder.h"
#include "install/extract/staging_area.h"

namespace install {

// The second half of an all-or-nothing installation: the commit of a staging area, journalled,
// and the recovery of an interrupted one at the next start.
//
// The order of durability, the one place it is written down:
//   1. the staged data is flushed (syncfs of the install folder's file system);
//   2. the journal (".vtz-journal" in the install folder: every rename the commit will make,
//      with the identity of each staged file) is written to a temporary file, flushed, renamed
//      into place and its folder flushed, before the first rename;
//   3. the renames; each staged file takes its target's place by an exchange, so the file it
//      replaces waits in the staging folder until the commit is whole;
//   4. the install folder's file system is flushed, before anything registers the installation;
//   5. the staging folder (now holding the replaced files) is removed; the journal stays until
//      RetireJournal, after the registration, when a registration was given.
//
// A kill or a power cut at any instant leaves one version: before step 2 is durable there is no
// journal and the next start removes the staging folder (the previous version, untouched); from
// then on the next start completes the commit. Completing rather than undoing: every staged
// file was verified and is on disk before the journal exists, so the new version is whole and
// within reach, while undoing would throw away a verified package the user asked for. Should
// completing fail (a target that cannot be replaced), the commit is undone instead, exchanging
// every file back, so that still exactly one version stands.
//
// Files of the install folder that are not in the package are never touched: no folder is
// swapped whole.
struct CommitOptions {
  // The flushes of steps 1 and 4 (the journal is always flushed). False only where a caller
  // measures or flushes on its own.
  bool flush = true;
  // Kept in the journal for the next start when the run ends before RetireJournal: what it needs
  // to register the installation (see RecoverInstallFolder). Empty: the commit removes the
  // journal itself at step 5.
  std::string registration;
  // Where a replaced file or folder of the other kind (a folder where a file goes, or the other
  // way round) goes, and how it is scheduled for deletion at the next restart, as the
  // replacement of a file in the way always did. Empty tempFolder: it waits in the install
  // folder under a discard name.
  std::filesystem::path tempFolder;
  std::function<bool(const std::filesystem::path&)> scheduleDeleteAtReboot;
  std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> moveToTempFolder;
  // Called before rename number `done` of `count` (a test stops a run there).
  std::function<void(int done, int count)> beforeRename;
};

struct CommitResult {
  bool committed = false;
  // One line for the log when not committed: what failed, with the path.
  std::string detail;
};

// Commits `staging` into `installFolder` (steps 1 to 5). On failure the install folder is as it
// was before, and the staging area is removed either way.
CommitResult CommitStaged(StagingArea& staging, const OutputFolder& installFolder, const CommitOptions& options);

// After the registration of a committed installation: the journal goes. Afterwards no name of the
// installer's own is left in the install folder.
void RetireJournal(const std::filesystem::path& installDir);

// What the next start found in an install folder and did about it.
struct Recovery {
  enum class Outcome {
    kNothing,         // no journal, no staging folder
    kStagingRemoved,  // a run ended before its commit: its staged data was removed
    kCompleted,       // an interrupted commit was completed: the new version stands
    kUndone,          // it could not be completed and was undone: the previous version stands
  };
  Outcome outcome = Outcome::kNothing;
  // The journal's registration text when the commit was completed (or had been) and its
  // registration is still to be done; the journal stays until RetireJournal.
  std::optional<std::string> registration;
  std::string detail;
};

// Run at start-up, before the window is shown, for every install folder an installation may have
// been interrupted in. Reads only the journal and the staging folder; the same code whether the
// last run died while staging, in the commit, or after it. Also removes the installer's own
// leftovers in the install folder: the journal's temporary files, temporary files of the install
// record, discard names that were never scheduled.
Recovery RecoverInstallFolder(const std::filesystem::path& installDir, const CommitOptions& options);

}  // namespace install
