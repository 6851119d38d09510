#include "install/extract/package_extraction.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "install/extract/discard_name.h"
#include "install/extract/entry_writer.h"
#include "install/extract/folder_times.h"
#include "install/extract/output_folder.h"
#include "platform/folder_path.h"
#include "zip/entry_name.h"
#include "zip/zip_archive.h"

namespace install {
namespace {

// The folder as text ending in "/"; empty stays empty (never "/").
std::string AsFolder(const std::filesystem::path& path) {
  std::string text = path.string();
  platform::AddTrailingSlash(text, platform::EmptyFolder::kStaysEmpty);
  return text;
}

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
  Extraction(const ExtractionEnvironment& environment, OutputFolder folder)
      : environment_(environment),
        installDir_(folder.path()),
        tempFolder_(AsFolder(environment.tempFolder)),
        folder_(std::move(folder)) {}

  // Nothing when the entries fit; otherwise what they need and what there is.
  std::optional<std::string> CheckSpace(zip::ZipArchive& archive, int count) {
    struct statvfs fs {};
    if (::fstatvfs(folder_.fd(), &fs) != 0) return std::nullopt;  // unknown: not known to exceed
    const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    std::uint64_t needed = 0;
    zip::ZipEntryInfo info;
    for (int i = 0; i < count; ++i) {
      if (archive.GetEntryInfo(i, info) == zip::ZipResult::kOk && !info.isFolder) needed += info.uncompressedSize;
    }
    if (needed <= available) return std::nullopt;
    // An update replaces files that already take space: only what grows is new.
    zip::ZipEntry entry;
    std::uint64_t replaced = 0;
    for (int i = 0; i < count; ++i) {
      if (archive.GetEntryInfo(i, info) != zip::ZipResult::kOk || info.isFolder) continue;
      if (archive.GetEntry(i, entry) != zip::ZipResult::kOk) continue;
      if (auto size = folder_.RegularFileSize(entry.name)) replaced += std::min(*size, info.uncompressedSize);
    }
    if (needed - replaced <= available) return std::nullopt;
    return "the package needs " + Figure(needed - replaced) + " and the install folder's file system has " +
           Figure(available) + " free";
  }

  void FirstPass(zip::ZipArchive& archive, int count, const ExtractionProgress& progress) {
    EntryWriter writer(archive, folder_);
    // Every entry is taken in order: decoding the next ones can overlap with writing this one.
    writer.StartReadAhead();
    zip::ZipEntry entry;
    zip::ZipEntryInfo info;
    for (int i = 0; i < count; ++i) {
      archive.GetEntryInfo(i, info);
      const zip::ZipResult loaded = archive.GetEntry(i, entry);
      if (loaded != zip::ZipResult::kOk) {
        Failed(i, info.storedName, DescribeZipResult(loaded), loaded);
      } else if (auto clash = Collision(i, entry.name, info)) {
        Failed(i, entry.name, std::move(*clash), zip::ZipResult::kOk);
      } else {
        const bool isFolder = info.isFolder || zip::EndsInSeparator(entry.name);
        const zip::ZipResult result = ExtractWithReplacement(writer, i, entry);
        if (result != zip::ZipResult::kOk) {
          Failed(i, entry.name, DescribeZipResult(result), result);
        } else if (isFolder) {
          folderTimes_.Note(entry.name, entry);
        } else if (info.uncompressedSize == 0) {
          // It came out as an empty file: what was written is what was verified, so the file's
          // size need not be asked for.
          retry_.insert(entry.name);  // a name listed twice is extracted again all the same
        }
      }
      if (progress) progress(i, count);
    }
  }

  // The entries that came out empty, once more by exact name. What the first pass put in place
  // was verified already, so a failure here leaves that file and changes nothing.
  void SecondPass(const std::filesystem::path& packageFile) {
    if (retry_.empty()) return;
    zip::ZipArchive archive = zip::ZipArchive::OpenFile(packageFile);
    EntryWriter writer(archive, folder_);
    const int count = archive.EntryCount();
    zip::ZipEntry entry;
    for (int i = 0; i < count; ++i) {
      if (failedIndexes_.contains(i)) continue;
      if (archive.GetEntry(i, entry) != zip::ZipResult::kOk || !retry_.contains(entry.name)) continue;
      writer.Write(i, entry, entry.name);
    }
    archive.Close();
  }

  // The folders of folder entries get their stored times, now that nothing more is written into
  // them.
  void SetFolderTimes() const { folderTimes_.Apply(folder_); }

  // Nothing when the file system took every write; otherwise why not.
  std::optional<std::string> Flush() {
    if (!environment_.flush || ::syncfs(folder_.fd()) == 0) return std::nullopt;
    return std::string("flushing the install folder's file system failed: ") + std::strerror(errno);
  }

  std::vector<FailedEntry> TakeFailed() { return std::move(failed_); }

 private:
  void Failed(int index, std::string name, std::string why, zip::ZipResult result) {
    failedIndexes_.insert(index);
    failed_.push_back({index, std::move(name), std::move(why), result});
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

  zip::ZipResult ExtractWithReplacement(EntryWriter& writer, int index, const zip::ZipEntry& entry) {
    const std::string& name = entry.name;
    zip::ZipResult result = writer.Write(index, entry, name);
    // Only a target that could not take the new file's place has something in the way; corrupt
    // data, a password or a failed write would fail again and must leave what stands there alone.
    if (result != zip::ZipResult::kCannotOpen) return result;
    const std::string discard = DiscardName("", index);
    const bool moved = folder_.MoveToRoot(name, discard);
    result = writer.Write(index, entry, name);
    if (!moved) return result;
    if (result != zip::ZipResult::kOk) {
      folder_.MoveFromRoot(discard, name);  // nothing was gained: what stood there goes back
      return result;
    }
    Discard(discard, index);
    return result;
  }

  // Sends what was moved out of the way (now `name` in the install folder) to the temporary
  // folder and has it deleted at the next restart; where it cannot go there (another volume, no
  // temporary folder), it is scheduled where it is.
  void Discard(const std::string& name, int index) {
    const std::string first = installDir_ + name;
    std::string scheduled = first;
    if (!tempFolder_.empty()) {
      const std::string second = DiscardName(tempFolder_, index);
      const bool moved = environment_.moveToTempFolder ? environment_.moveToTempFolder(first, second)
                                                       : std::rename(first.c_str(), second.c_str()) == 0;
      if (moved) scheduled = second;
    }
    if (environment_.scheduleDeleteAtReboot) environment_.scheduleDeleteAtReboot(scheduled);
  }

  const ExtractionEnvironment& environment_;
  const std::string installDir_;
  const std::string tempFolder_;
  const OutputFolder folder_;
  std::unordered_set<std::string> retry_;
  std::unordered_map<std::string, PathOwner> paths_;
  std::unordered_set<int> failedIndexes_;
  std::vector<FailedEntry> failed_;
  FolderTimes folderTimes_;
};

ExtractionResult Problem(ExtractionProblem problem, std::string detail) {
  ExtractionResult result;
  result.problem = problem;
  result.detail = std::move(detail);
  return result;
}

}  // namespace

ExtractionResult ExtractPackage(const std::filesystem::path& packageFile, const std::filesystem::path& installDir,
                                const ExtractionProgress& progress, const ExtractionEnvironment& environment) {
  zip::ZipArchive archive = zip::ZipArchive::OpenFile(packageFile);
  if (!archive.IsOpen()) {
    return Problem(ExtractionProblem::kPackageUnreadable, "the package is not a ZIP archive or cannot be read");
  }
  const int count = archive.EntryCount();
  if (count == 0) return Problem(ExtractionProblem::kPackageUnreadable, "the package holds no entries");

  OutputFolder folder = OutputFolder::Open(installDir, OutputFolder::Links::kNeverFollow,
                                           OutputFolder::Leftovers::kRemove);
  if (!folder.IsOpen()) {
    return Problem(ExtractionProblem::kInstallFolderUnusable,
                   "the install folder " + installDir.string() + " cannot be made or opened: " + std::strerror(errno));
  }
  Extraction extraction(environment, std::move(folder));
  if (auto shortage = extraction.CheckSpace(archive, count)) {
    return Problem(ExtractionProblem::kNotEnoughSpace, *shortage);
  }
  extraction.FirstPass(archive, count, progress);
  archive.Close();
  extraction.SecondPass(packageFile);
  extraction.SetFolderTimes();
  if (environment.packageRead) environment.packageRead();

  ExtractionResult result;
  result.failedEntries = extraction.TakeFailed();
  if (!result.failedEntries.empty()) {
    result.problem = ExtractionProblem::kEntryNotInstalled;
    result.detail = FailedEntriesDetail(result.failedEntries);
  }
  if (auto flushFailed = extraction.Flush()) {
    result.problem = ExtractionProblem::kEntryNotInstalled;
    result.detail = result.detail.empty() ? *flushFailed : result.detail + "; " + *flushFailed;
  }
  return result;
}

}  // namespace install
