#include "install/extract/package_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "install/extract/commit_journal.h"
#include "install/extract/consumed_package.h"
#include "install/extract/entry_writer.h"
#include "install/extract/folder_times.h"
#include "install/extract/install_commit.h"
#include "install/extract/output_folder.h"
#include "zip/entry_name.h"
#include "zip/entry_times.h"
#include "zip/zip_format.h"
#include "zip/zip_archive.h"

namespace install {
namespace {

const char* DescribeZipResult(zip::ZipResult result) {
  switch (result) {
    case zip::ZipResult::kOk: return "extracted";
    case zip::ZipResult::kCannotOpen: return "its file could not be created or put in place";
    case zip::ZipResult::kWriteFailed: return "writing its file failed";
    case zip::ZipResult::kNotFound: return "not found";
    case zip::ZipResult::kMoreData: return "more data remains";
    case zip::ZipResult::kBadLocalHeader: return "its local header is missing or disagrees with the central directory";
    case zip::ZipResult::kReadFailed: return "the archive ends before its data does, or cannot be read";
    case zip::ZipResult::kPassword: return "it is encrypted and needs a password";
    case zip::ZipResult::kBadArgument: return "no such entry";
    case zip::ZipResult::kBadData: return "its data cannot be decoded";
    case zip::ZipResult::kDataMismatch:
      return "its data fails its CRC-32 or declared size, or its data descriptor disagrees with the central directory";
    case zip::ZipResult::kNameTooLong: return "its name is longer than an entry name can be";
  }
  return "unknown failure";
}

std::string Figure(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// Where the first entry that failed is named, with how many more followed it.
std::string FailedEntriesDetail(const std::vector<FailedEntry>& failed) {
  std::string detail = "entry " + std::to_string(failed.front().index) + " \"" + failed.front().name +
                       "\" was not installed: " + failed.front().why;
  if (failed.size() > 1) detail += " (and " + std::to_string(failed.size() - 1) + " more)";
  return detail;
}

class Extraction {
 public:
  Extraction(const OutputFolder& folder, StagingArea& staging, StreamedStaging* streamed)
      : folder_(folder), staging_(staging), streamed_(streamed) {}

  // From here on the bytes of each entry taken from streaming are freed as it is taken.
  void FreeTakenEntriesOf(ConsumedPackage* package) { consumed_ = package; }

  // Nothing when the entries fit; otherwise what they need and what there is. Staged files stand
  // beside the files they replace until the commit, so these are not counted back.
  std::optional<std::string> CheckSpace(zip::ZipArchive& archive, int count) {
    struct statvfs fs {};
    if (::fstatvfs(folder_.fd(), &fs) != 0) return std::nullopt;  // unknown: not known to exceed
    // What streaming staged already takes its room: it is counted as free. (An entry still being
    // decoded is counted as needed whole, though part of it is written: on the safe side.)
    const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize +
                                    (streamed_ != nullptr ? streamed_->StagedBytes() : 0);
    std::uint64_t needed = 0;
    zip::ZipEntryInfo info;
    for (int i = 0; i < count; ++i) {
      if (archive.GetEntryInfo(i, info) == zip::ZipResult::kOk && !info.isFolder) needed += info.uncompressedSize;
    }
    if (needed <= available) return std::nullopt;
    return "the package needs " + Figure(needed) + " and the install folder's file system has " +
           Figure(available) + " free";
  }

  void FirstPass(zip::ZipArchive& archive, int count, const ExtractionProgress& progress,
                 const std::function<void(const zip::ZipEntry&, bool)>& entryRead) {
    EntryWriter writer(archive, staging_.folder());
    // Every entry is taken in order: decoding the next ones can overlap with writing this one.
    // The read-ahead decodes every file entry, so it is left out when streaming staged most of
    // them already: the few left are decoded as they come.
    if (streamed_ == nullptr || !streamed_->Staged()) writer.StartReadAhead();
    zip::ZipEntry entry;
    zip::ZipEntryInfo info;
    for (int i = 0; i < count; ++i) {
      archive.GetEntryInfo(i, info);
      const zip::ZipResult loaded = archive.GetEntry(i, entry);
      if (loaded == zip::ZipResult::kOk && entryRead) entryRead(entry, info.isFolder);
      if (loaded != zip::ZipResult::kOk) {
        Failed(i, info.storedName, DescribeZipResult(loaded), loaded);
      } else if (auto clash = Collision(i, entry.name, info)) {
        Failed(i, entry.name, std::move(*clash), zip::ZipResult::kOk);
      } else {
        Stage(writer, i, entry, info);
      }
      if (progress) progress(i, count);
    }
  }

  // The entries that came out empty, once more by exact name. What the first pass staged was
  // verified already, so a failure here leaves that file and changes nothing.
  void SecondPass(const std::filesystem::path& packageFile) {
    if (retry_.empty()) return;
    zip::ZipArchive archive = zip::ZipArchive::OpenFile(packageFile);
    EntryWriter writer(archive, staging_.folder());
    const int count = archive.EntryCount();
    zip::ZipEntry entry;
    for (int i = 0; i < count; ++i) {
      if (failedIndexes_.contains(i)) continue;
      if (archive.GetEntry(i, entry) != zip::ZipResult::kOk || !retry_.contains(entry.name)) continue;
      writer.Write(i, entry, StagingArea::StagedName(i));
    }
    archive.Close();
  }

  std::vector<FailedEntry> TakeFailed() { return std::move(failed_); }
  FolderTimes TakeFolderTimes() { return std::move(folderTimes_); }

 private:
  void Failed(int index, std::string name, std::string why, zip::ZipResult result) {
    failedIndexes_.insert(index);
    failed_.push_back({index, std::move(name), std::move(why), result});
  }

  void Stage(EntryWriter& writer, int index, const zip::ZipEntry& entry, const zip::ZipEntryInfo& info) {
    const std::optional<std::string> target = OutputFolder::CanonicalPath(entry.name);
    const bool isFolder = info.isFolder || zip::EndsInSeparator(entry.name);
    if (!target || (target->empty() && !isFolder)) {
      Failed(index, entry.name, "its name leads outside the install folder or names none", zip::ZipResult::kOk);
      return;
    }
    if (isFolder) {
      if (target->empty()) return;
      staging_.Add(index, *target, true, static_cast<mode_t>(info.mode));
      folderTimes_.Note(*target, entry);
      return;
    }
    if (TakeStreamed(index, entry, info, *target)) return;
    const zip::ZipResult result = writer.Write(index, entry, StagingArea::StagedName(index));
    if (result != zip::ZipResult::kOk) {
      Failed(index, entry.name, DescribeZipResult(result), result);
      return;
    }
    staging_.Add(index, *target, false);
    if (info.uncompressedSize == 0) {
      // It came out as an empty file: what was written is what was verified, so the file's
      // size need not be asked for.
      retry_.insert(entry.name);  // a name listed twice is extracted again all the same
    }
  }

  // Takes the file streaming staged for the entry, when there is one and its local header is
  // exactly what the central directory says of the entry (name, method, flags, CRC-32, sizes):
  // its bytes were then verified against this very CRC-32 and size, and came from the package
  // whose signature was checked. An entry whose local header disagrees is not refused here but
  // redone from the complete file (EntryWriter), which refuses it when the local header it finds
  // there disagrees in what matters (kBadLocalHeader) or its data fails; so an installation
  // streamed or not ends the same way.
  bool TakeStreamed(int index, const zip::ZipEntry& entry, const zip::ZipEntryInfo& info, const std::string& target) {
    if (streamed_ == nullptr) return false;
    // Waits for its decoding, if that is not done yet; a second record naming the same header
    // finds none, and is redone.
    const std::optional<StreamedFile> taken = streamed_->TakeFile(info.localHeaderOffset);
    if (!taken) return false;
    const StreamedFile& file = *taken;
    const int fd = staging_.folder().fd();
    const std::string name = StagingArea::StreamedName(file.entry.headerOffset);
    constexpr std::uint16_t kFlagsThatMatter = zip::zipformat::kFlagEncrypted | zip::zipformat::kFlagDataDescriptor |
                                               zip::zipformat::kFlagStrongEncryption;
    const zip::LocalEntry& local = file.entry;
    const bool agrees = local.storedName == info.storedName && local.data.method == info.method &&
                        (info.flags & kFlagsThatMatter) == 0 && local.data.crc32 == info.crc32 &&
                        local.data.compressedSize == info.compressedSize &&
                        local.data.uncompressedSize == info.uncompressedSize;
    // The entry's own permissions, within what the umask left, and its times, as EntryWriter
    // gives them; the file has those of most entries already (StreamedFile).
    const mode_t mode = static_cast<mode_t>(info.mode) & file.allowed;
    const bool placed = agrees && (mode == file.StagedMode() || ::fchmodat(fd, name.c_str(), mode, 0) == 0);
    if (!placed) {
      ::unlinkat(fd, name.c_str(), 0);
      return false;
    }
    if (entry.accessTime != file.times.access || entry.writeTime != file.times.write) {
      const struct timespec times[2] = {zip::FileTimeToTimespec(entry.accessTime),
                                        zip::FileTimeToTimespec(entry.writeTime)};
      ::utimensat(fd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);  // best effort, as for every file
    }
    staging_.AddStreamed(index, file.entry.headerOffset, file.inode, target);
    // Its local header too: the first pass read it last, before taking the file.
    if (consumed_ != nullptr) consumed_->Release(local.headerOffset, local.end - local.headerOffset);
    return true;
  }

  // Why entry `index` may not take the path `name` decodes to; nothing when it may. Paths are
  // compared as the folder walks them (OutputFolder::CanonicalPath), so that:
  //   - an entry whose stored name is another's yet decodes to that entry's path (ill-formed UTF-8
  //     read as U+FFFD, a code-page byte 0x5C read as a separator) does not silently replace it;
  //   - a file and a folder of the package never meet at one path ("a/b" and "a/b/", or "a/b"
  //     and "a/b/c"): whichever comes second would move the first aside, with everything in it,
  //     and the package would not be installed while nothing said so.
  // The same stored name twice is an update of the same file (the later wins); two folders at
  // one path are one folder.
  std::optional<std::string> Collision(int index, const std::string& name, const zip::ZipEntryInfo& info) {
    const std::optional<std::string> path = OutputFolder::CanonicalPath(name);
    if (!path || path->empty()) return std::nullopt;  // refused, or the root itself, when it is written
    // The folders it lies in must not be files of the package...
    for (std::size_t slash = path->find('/'); slash != std::string::npos; slash = path->find('/', slash + 1)) {
      const auto it = paths_.find(path->substr(0, slash));
      if (it != paths_.end() && !it->second.isFolder) {
        return "its folder \"" + path->substr(0, slash) + "\" is a file of the package (" + Named(it->second) + ")";
      }
    }
    for (std::size_t slash = path->find('/'); slash != std::string::npos; slash = path->find('/', slash + 1)) {
      paths_.try_emplace(path->substr(0, slash), PathOwner{index, name, {}, true, true});
    }
    // ...and its own path must be free, or its own.
    auto [it, added] = paths_.try_emplace(*path, PathOwner{index, name, info.storedName, info.isFolder, false});
    PathOwner& owner = it->second;
    if (added || (owner.isFolder && info.isFolder)) return std::nullopt;
    // Even under one stored name a file and a folder are two things (the folder's attributes
    // make it one).
    if (owner.isFolder) return "a folder of the package has its path (" + Named(owner) + ")";
    if (info.isFolder) return "a file of the package has its path (" + Named(owner) + ")";
    if (owner.storedName == info.storedName) {
      owner.index = index;
      return std::nullopt;
    }
    return "another entry's different stored name decodes to the same path (" + Named(owner) + ")";
  }

  struct PathOwner {
    int index = 0;
    std::string name;        // as decoded
    std::string storedName;  // empty for a folder that only holds other entries
    bool isFolder = false;
    bool implied = false;    // no entry of its own: the folder of entry `index`
  };

  static std::string Named(const PathOwner& owner) {
    const std::string entry = "entry " + std::to_string(owner.index) + " \"" + owner.name + "\"";
    return owner.implied ? entry + " lies in it" : entry;
  }


  const OutputFolder& folder_;
  StagingArea& staging_;
  StreamedStaging* streamed_;
  ConsumedPackage* consumed_ = nullptr;
  std::unordered_set<std::string> retry_;
  std::unordered_map<std::string, PathOwner> paths_;
  std::unordered_set<int> failedIndexes_;
  std::vector<FailedEntry> failed_;
  FolderTimes folderTimes_;
};

// Whether each entry the central directory names has a local header streaming followed, and no
// two name the same: the headers followed lie one after another, so each streamed entry's data
// is then read by no other entry, and can be freed once taken.
bool EachEntryFollowedOnce(zip::ZipArchive& archive, int count, StreamedStaging& streamed) {
  std::unordered_set<std::uint64_t> offsets;
  zip::ZipEntryInfo info;
  for (int i = 0; i < count; ++i) {
    if (archive.GetEntryInfo(i, info) != zip::ZipResult::kOk || !offsets.insert(info.localHeaderOffset).second ||
        !streamed.Followed(info.localHeaderOffset)) {
      return false;
    }
  }
  return true;
}

ExtractionResult Problem(ExtractionProblem problem, std::string detail) {
  ExtractionResult result;
  result.problem = problem;
  result.detail = std::move(detail);
  return result;
}

}  // namespace

void SettleUnfinishedCommit(const std::filesystem::path& installDir, const ExtractionEnvironment& environment) {
  if (!CommitJournal::ExistsIn(installDir)) return;
  CommitOptions settle;
  settle.flush = environment.flush;
  settle.tempFolder = environment.tempFolder;
  settle.scheduleDeleteAtReboot = environment.scheduleDeleteAtReboot;
  // A registration it still holds stays in the journal for the next start (or this run's own
  // journal, which replaces it).
  RecoverInstallFolder(installDir, settle);
}

StagedPackage StagePackage(const std::filesystem::path& packageFile, const std::filesystem::path& installDir,
                           const ExtractionProgress& progress, const ExtractionEnvironment& environment) {
  StagedPackage staged;
  StreamedStaging* streamed = environment.streamed != nullptr && environment.streamed->IsOpen() ? environment.streamed
                                                                                                 : nullptr;
  // Streaming made its staging area after settling an earlier commit.
  if (streamed == nullptr) SettleUnfinishedCommit(installDir, environment);
  zip::ZipArchive archive = zip::ZipArchive::OpenFile(packageFile);
  if (!archive.IsOpen()) {
    staged.result = Problem(ExtractionProblem::kPackageUnreadable, "the package is not a ZIP archive or cannot be read");
    return staged;
  }
  const int count = archive.EntryCount();
  if (count == 0) {
    staged.result = Problem(ExtractionProblem::kPackageUnreadable, "the package holds no entries");
    return staged;
  }

  if (streamed != nullptr) {
    staged.installFolder = streamed->TakeInstallFolder();
    staged.staging = streamed->TakeStaging();
  } else {
    staged.installFolder = OutputFolder::Open(installDir, OutputFolder::Links::kNeverFollow,
                                              OutputFolder::Leftovers::kRemove);
    if (staged.installFolder.IsOpen()) staged.staging = StagingArea::Create(staged.installFolder);
  }
  if (!staged.staging.IsOpen()) {
    staged.result = Problem(ExtractionProblem::kInstallFolderUnusable, "the install folder " + installDir.string() +
                                                                           " cannot be made or opened, or its staging "
                                                                           "folder cannot be made: " +
                                                                           std::strerror(errno));
    staged.staging.Discard();
    return staged;
  }
  Extraction extraction(staged.installFolder, staged.staging, streamed);
  if (auto shortage = extraction.CheckSpace(archive, count)) {
    if (streamed != nullptr) streamed->Stop();  // nothing more is written into the staging area
    staged.staging.Discard();
    staged.result = Problem(ExtractionProblem::kNotEnoughSpace, *shortage);
    return staged;
  }
  std::optional<ConsumedPackage> consumed;
  if (environment.packageDeleted && streamed != nullptr && EachEntryFollowedOnce(archive, count, *streamed)) {
    consumed.emplace(packageFile);
    extraction.FreeTakenEntriesOf(&*consumed);
  }
  extraction.FirstPass(archive, count, progress, environment.entryRead);
  archive.Close();
  // Entries streaming may still decode are none the central directory names.
  if (streamed != nullptr) streamed->Stop();
  extraction.SecondPass(packageFile);
  consumed.reset();  // waits until what was freed is
  if (environment.packageRead) environment.packageRead();

  staged.result.failedEntries = extraction.TakeFailed();
  staged.folderTimes = extraction.TakeFolderTimes();
  if (!staged.result.failedEntries.empty()) {
    staged.result.problem = ExtractionProblem::kEntryNotInstalled;
    staged.result.detail = FailedEntriesDetail(staged.result.failedEntries);
    staged.staging.Discard();  // nothing of the package is put in place
  }
  return staged;
}

ExtractionResult CommitPackage(StagedPackage& staged, const ExtractionEnvironment& environment) {
  if (!staged.result.installed()) return staged.result;
  CommitOptions options;
  options.flush = environment.flush;
  options.registration = environment.registration;
  options.tempFolder = environment.tempFolder;
  options.scheduleDeleteAtReboot = environment.scheduleDeleteAtReboot;
  options.moveToTempFolder = environment.moveToTempFolder;
  options.beforeRename = environment.beforeRename;
  const CommitResult committed = CommitStaged(staged.staging, staged.installFolder, options);
  if (committed.committed) {
    // The folders of folder entries get their stored times only now: every file the commit put
    // in a folder changed its time.
    staged.folderTimes.Apply(staged.installFolder);
    return staged.result;
  }
  return Problem(ExtractionProblem::kEntryNotInstalled, committed.detail);
}

ExtractionResult ExtractPackage(const std::filesystem::path& packageFile, const std::filesystem::path& installDir,
                                const ExtractionProgress& progress, const ExtractionEnvironment& environment) {
  StagedPackage staged = StagePackage(packageFile, installDir, progress, environment);
  return CommitPackage(staged, environment);
}

}  // namespace install
