#include "install/extract/install_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "install/extract/commit_journal.h"
#include "install/extract/commit_renames.h"
#include "install/extract/discard_name.h"
#include "platform/unique_fd.h"

namespace install {
namespace {

// Where the staging folder goes once the commit is whole (step 5): its absence under its own
// name tells the next start that every rename was made.
constexpr std::string_view kRetiredStaging = ".vtz-staging-old";
// A temporary file of the install record's atomic write (platform::WriteFileAtomically).
constexpr std::string_view kRecordTemporaryPrefix = ".main.ini.tmp-";
// The same for the record of the installed files (install/record/installed_files.h).
constexpr std::string_view kFilesRecordTemporaryPrefix = ".install-manifest.txt.tmp-";
// The same for the journal: a dot before the journal's own name, which starts with one.
constexpr std::string_view kJournalTemporaryPrefix = "..vtz-journal.tmp-";

bool Flush(int fd) { return ::syncfs(fd) == 0; }

CommitJournal JournalOf(const StagingArea& staging, const std::string& registration, std::string& why) {
  CommitJournal journal;
  journal.registration = registration;
  for (const StagingArea::Item& item : staging.Items()) {
    CommitJournal::Item entry;
    entry.isFolder = item.isFolder;
    entry.index = item.index;
    entry.target = item.target;
    entry.streamedAt = item.streamedAt;
    if (item.isFolder) {
      entry.inode = item.mode & 07777;
    } else if (item.inode != 0) {
      entry.inode = item.inode;
    } else if (const std::optional<struct stat> st = StatAt(staging.folder().fd(), item.staged)) {
      entry.inode = st->st_ino;
    } else {
      why = "the staged file of \"" + item.target + "\" is missing: " + std::strerror(errno);
      return {};
    }
    journal.items.push_back(std::move(entry));
  }
  return journal;
}

// The names of everything directly in the folder open at `fd`.
std::vector<std::string> NamesIn(int fd) {
  std::vector<std::string> names;
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* item = ::readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

void RemoveTree(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Replaced things of the other kind (a folder where a file now stands, a file where a folder
// now stands) go to the temporary folder and are deleted at the next restart, as a file in the
// way always was; where they cannot leave the install folder they wait in it under a discard
// name. The path is scheduled before anything moves there, so that nothing ever waits unscheduled.
void DiscardReplacedOfOtherKind(const CommitJournal& journal, int stagingFd, const std::string& installDir,
                                const CommitOptions& options) {
  for (const CommitJournal::Item& item : journal.items) {
    const std::string staged = StagedNameOf(item);
    const std::optional<struct stat> old = StatAt(stagingFd, staged);
    if (!old || item.isFolder == S_ISDIR(old->st_mode)) continue;
    const std::string from = installDir + std::string(StagingArea::kFolderName) + "/" + staged;
    std::string folder = options.tempFolder.string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (!folder.empty()) {
      const std::string to = DiscardName(folder, item.index);
      if (options.scheduleDeleteAtReboot) options.scheduleDeleteAtReboot(to);
      const bool moved = options.moveToTempFolder ? options.moveToTempFolder(from, to)
                                                  : std::rename(from.c_str(), to.c_str()) == 0;
      if (moved) continue;
    }
    const std::string to = DiscardName(installDir, item.index);
    if (options.scheduleDeleteAtReboot) options.scheduleDeleteAtReboot(to);
    std::rename(from.c_str(), to.c_str());
  }
}

// Threads that remove the replaced files. Removing the last name of a file is where the system
// frees it, which costs far more than the rename that replaced it: for an update of 2,000 files
// most of the commit's time. Most of that is waiting, not computing (on a file system mounted
// with "discard", ext4 waits for the device to discard each file's blocks: perf shows
// ext4_free_blocks in blkdev_issue_discard), so more threads than a small machine has cores
// help: measured on the 2,000-entry package, 0.24 s with two, 0.18 s with eight.
constexpr std::size_t kRemovalLanes = 8;

// Removes `folder` and all it holds: its files and those of the folders of streamed files on
// kRemovalLanes threads, then what is left.
void RemoveReplaced(const std::string& folder) {
  platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.valid()) {
    std::vector<platform::UniqueFd> streamed;
    std::vector<std::pair<int, std::string>> names;
    for (std::string& name : NamesIn(fd.get())) names.emplace_back(fd.get(), std::move(name));
    for (unsigned k = 0; k < StagingArea::kStreamedFolders; ++k) {
      platform::UniqueFd sub = OpenFolderNoFollow(fd.get(), StagingArea::StreamedFolder(k));
      if (!sub.valid()) continue;
      for (std::string& name : NamesIn(sub.get())) names.emplace_back(sub.get(), std::move(name));
      streamed.push_back(std::move(sub));
    }
    const auto lane = [&names](std::size_t first) {
      for (std::size_t i = first; i < names.size(); i += kRemovalLanes) {
        ::unlinkat(names[i].first, names[i].second.c_str(), 0);  // a folder stays for RemoveTree
      }
    };
    std::vector<std::thread> others;
    for (std::size_t first = 1; first < std::min(kRemovalLanes, names.size()); ++first) {
      try {
        others.emplace_back(lane, first);
      } catch (const std::system_error&) {
        lane(first);  // no thread: the same work here
      }
    }
    lane(0);
    for (std::thread& other : others) other.join();
  }
  RemoveTree(folder);  // folders, and anything the lanes could not remove
}

// Step 5: the replaced files go with the staging folder, which is first renamed, so that its
// absence under its own name says that every rename was made.
void Finish(const CommitJournal& journal, int installFd, int stagingFd, const std::string& installDir,
            const CommitOptions& options) {
  if (stagingFd >= 0) DiscardReplacedOfOtherKind(journal, stagingFd, installDir, options);
  const std::string retired(kRetiredStaging);
  RemoveTree(installDir + retired);
  const std::string staging(StagingArea::kFolderName);
  if (::renameat(installFd, staging.c_str(), installFd, retired.c_str()) == 0) {
    RemoveReplaced(installDir + retired);
  } else {
    RemoveReplaced(installDir + staging);
  }
  if (journal.registration.empty()) CommitJournal::RemoveFrom(installDir);
}

bool StartsWith(std::string_view name, std::string_view prefix) { return name.starts_with(prefix); }

// The installer's own leftovers directly in the install folder: temporary files of the journal,
// of the install record and of the record of the installed files (only one installer runs at a
// time, so any such file is a leftover),
// temporary files of extraction, and after an interrupted run its discard names.
void RemoveLeftovers(const OutputFolder& folder, bool interrupted) {
  for (const std::string& name : NamesIn(folder.fd())) {
    const bool own = StartsWith(name, kJournalTemporaryPrefix) || StartsWith(name, kRecordTemporaryPrefix) ||
                     StartsWith(name, kFilesRecordTemporaryPrefix) || OutputFolder::IsTemporaryName(name) ||
                     (interrupted && IsDiscardName(name));
    if (own) RemoveTree(folder.path() + name);
  }
}

}  // namespace

CommitResult CommitStaged(StagingArea& staging, const OutputFolder& installFolder, const CommitOptions& options) {
  CommitResult result;
  const auto fail = [&](std::string detail) {
    staging.Discard();
    result.detail = std::move(detail);
    return result;
  };
  if (!staging.IsOpen() || !installFolder.IsOpen()) return fail("the staging folder cannot be made or opened");
  const std::string& installDir = installFolder.path();
  const int stagingFd = staging.folder().fd();

  // 1. The staged data is on disk before the journal can say that it is to be committed.
  if (options.flush && !Flush(stagingFd)) {
    return fail(std::string("flushing the staged files failed: ") + std::strerror(errno));
  }
  std::string why;
  CommitJournal journal = JournalOf(staging, options.registration, why);
  if (!why.empty()) return fail(why);
  CommitRenames renames(installFolder, stagingFd);
  journal.madeFolders = renames.FoldersToMake(journal.items);
  // 2. The journal is on disk before the first rename.
  if (!journal.WriteTo(installDir)) {
    return fail("the commit's journal cannot be written in " + installDir + ": " + std::strerror(errno));
  }
  staging.Release();  // from here on the journal says what becomes of the staging folder

  // 3. The renames.
  std::vector<Applied> applied;
  applied.reserve(journal.items.size());
  const int count = static_cast<int>(journal.items.size());
  const auto undo = [&](std::string detail) {
    renames.UndoAll(applied);
    if (options.flush) Flush(installFolder.fd());
    CommitJournal::RemoveFrom(installDir);
    return fail(std::move(detail));
  };
  std::vector<FreshFile> fresh;
  for (int i = 0; i < count; ++i) {
    if (options.beforeRename) options.beforeRename(i, count);
    if (!renames.Apply(journal.items[static_cast<std::size_t>(i)], applied, why, &fresh)) return undo(why);
  }
  if (!renames.PlaceFresh(fresh, applied, why)) return undo(why);
  // 4. The install folder is on disk before anything registers it.
  if (options.flush && !Flush(installFolder.fd())) {
    return undo(std::string("flushing the install folder's file system failed: ") + std::strerror(errno));
  }
  // 5. Only an exchange left something of the old installation in the staging folder.
  CommitJournal displaced;
  displaced.registration = journal.registration;
  for (const Applied& step : applied) {
    if (step.item != nullptr && (step.placed == Placed::kExchanged || step.placed == Placed::kFolderExchanged)) {
      displaced.items.push_back(*step.item);
    }
  }
  Finish(displaced, installFolder.fd(), stagingFd, installDir, options);
  result.committed = true;
  return result;
}

void RetireJournal(const std::filesystem::path& installDir) {
  std::string folder = installDir.string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  RemoveTree(folder + std::string(kRetiredStaging));
  CommitJournal::RemoveFrom(folder);
}

Recovery RecoverInstallFolder(const std::filesystem::path& installDirIn, const CommitOptions& options) {
  Recovery recovery;
  std::error_code error;
  if (installDirIn.empty() || !std::filesystem::is_directory(installDirIn, error)) return recovery;
  const OutputFolder folder =
      OutputFolder::Open(installDirIn, OutputFolder::Links::kNeverFollow, OutputFolder::Leftovers::kKeep);
  if (!folder.IsOpen()) return recovery;
  const std::string& installDir = folder.path();
  const std::optional<CommitJournal> journal = CommitJournal::ReadFrom(installDir);
  platform::UniqueFd staging = OpenFolderNoFollow(folder.fd(), std::string(StagingArea::kFolderName));
  const bool interrupted = journal || staging.valid() || StatAt(folder.fd(), std::string(kRetiredStaging));

  if (!journal) {
    // No journal: the run ended before its commit, and its staged data goes. (A journal that
    // cannot be read is taken for none: its write never completed, so no rename was made.)
    if (staging.valid()) recovery.outcome = Recovery::Outcome::kStagingRemoved;
    staging.reset();
    Finish(CommitJournal{}, folder.fd(), -1, installDir, options);
    RemoveLeftovers(folder, interrupted);
    return recovery;
  }

  recovery.outcome = Recovery::Outcome::kCompleted;
  if (staging.valid()) {
    // The commit was under way: each rename is made unless it was, which the identity of the
    // staged file at the target tells.
    CommitRenames renames(folder, staging.get());
    std::vector<Applied> applied;
    std::string why;
    for (const CommitJournal::Item& item : journal->items) {
      const std::optional<bool> placed = renames.IsPlaced(item);
      if (placed && *placed) {
        applied.push_back({&item, renames.HowPlaced(item), {}});
      } else if (!placed || !renames.Apply(item, applied, why)) {
        if (!placed) why = "the staged file of \"" + item.target + "\" is gone";
        recovery.outcome = Recovery::Outcome::kUndone;
        recovery.detail = why;
        renames.UndoAll(applied);
        renames.RemoveMadeFolders(journal->madeFolders);
        break;
      }
    }
    if (options.flush) Flush(folder.fd());
  }
  if (recovery.outcome == Recovery::Outcome::kUndone) {
    staging.reset();
    RemoveTree(installDir + std::string(StagingArea::kFolderName));
    CommitJournal::RemoveFrom(installDir);
  } else {
    // Whatever the staging folder holds now is what the commit replaced.
    staging.reset();
    CommitJournal kept = *journal;
    Finish(kept, folder.fd(), -1, installDir, options);
    if (!journal->registration.empty()) recovery.registration = journal->registration;
  }
  RemoveLeftovers(folder, interrupted);
  return recovery;
}

}  // namespace install
