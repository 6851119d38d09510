#include "install/extract/commit_renames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "install/extract/staging_area.h"

namespace install {
namespace {

// Where a file the target held waits when the file system cannot exchange two names.
std::string OldName(const std::string& staged) { return staged + ".old"; }

std::string Why(const std::string& target, const char* what) {
  return "\"" + target + "\" could not be put in place: " + what + ": " + std::strerror(errno);
}

bool Exchange(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  return ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_EXCHANGE) == 0;
}

// Moves `from` to `to`, where nothing may stand.
bool MoveToFree(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: the same check, not atomic, which only this folder's one
  // writer could race.
  if (StatAt(toFolder, to) || errno != ENOENT) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0;
}

// Threads that link fresh files into place. Links are the file system's work, each folder locked
// on its own: measured with 2,000 files in 40 folders, 20 ms by rename on any number of threads,
// 14 ms by link and unlink on two, 8 ms on four, no better on eight.
constexpr unsigned kLinkLanes = 4;

}  // namespace

std::string FolderStagedName(int index) {
  std::string name = std::to_string(index);
  name.insert(name.begin(), 'd');  // not "d" + ...: GCC 12 warns wrongly about that at -O3
  return name;
}

std::string StagedNameOf(const CommitJournal::Item& item) {
  if (item.isFolder) return FolderStagedName(item.index);
  if (!item.streamedAt) return StagingArea::StagedName(item.index);
  const std::uint64_t offset = *item.streamedAt;
  return item.streamedFlat ? StagingArea::FlatStreamedName(offset) : StagingArea::StreamedName(offset);
}

std::optional<struct stat> StatAt(int folder, const std::string& name) {
  struct stat st {};
  if (folder < 0 || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

platform::UniqueFd OpenFolderNoFollow(int at, const std::string& name) {
  return platform::UniqueFd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool CommitRenames::Apply(const CommitJournal::Item& item, std::vector<Applied>& applied, std::string& why,
                          std::vector<FreshFile>* fresh) {
  if (!MakeFoldersAbove(item.target, applied)) {
    why = Why(item.target, "a folder above it cannot be made or is not a folder");
    return false;
  }
  auto parent = install_.OpenParent(item.target, true);
  if (!parent) {
    why = Why(item.target, "a folder above it cannot be opened");
    return false;
  }
  if (fresh != nullptr && !item.isFolder) {
    const std::size_t slash = item.target.rfind('/');
    if (slash != std::string::npos && madeFolders_.contains(item.target.substr(0, slash))) {
      fresh->push_back({&item, std::move(*parent)});
      return true;
    }
  }
  Applied done{&item, Placed::kNothing, {}};
  const bool placed = item.isFolder ? ApplyFolder(item, *parent, done.placed, why)
                                    : ApplyFile(item, *parent, done.placed, why);
  if (placed) applied.push_back(std::move(done));
  return placed;
}

void CommitRenames::Undo(const Applied& step) {
  if (!step.item) {
    auto parent = install_.OpenParent(step.madeFolder, false);
    if (parent) ::unlinkat(parent->fd, parent->leaf.c_str(), AT_REMOVEDIR);  // empty again by now
    install_.ForgetLastParent();
    return;
  }
  install_.ForgetLastParent();  // folders move back and go
  const CommitJournal::Item& item = *step.item;
  const Placed placed = step.placed;
  auto parent = install_.OpenParent(item.target, false);
  if (!parent) return;
  const std::string staged = StagedNameOf(item);
  switch (placed) {
    case Placed::kNothing:
      break;
    case Placed::kExchanged:
    case Placed::kFolderExchanged:
      Exchange(staging_, staged, parent->fd, parent->leaf);
      break;
    case Placed::kMoved:
      MoveToFree(parent->fd, parent->leaf, staging_, staged);
      break;
    case Placed::kMovedAfterOld:
      if (MoveToFree(parent->fd, parent->leaf, staging_, staged)) {
        MoveToFree(staging_, OldName(staged), parent->fd, parent->leaf);
      }
      break;
    case Placed::kFolderMade:
      ::unlinkat(parent->fd, parent->leaf.c_str(), AT_REMOVEDIR);  // empty again once its files went back
      break;
    case Placed::kLinked:
      ::unlinkat(parent->fd, parent->leaf.c_str(), 0);  // the staged name still holds it
      break;
  }
}

std::optional<bool> CommitRenames::IsPlaced(const CommitJournal::Item& item) const {
  auto parent = install_.OpenParent(item.target, false);
  const std::optional<struct stat> target = parent ? StatAt(parent->fd, parent->leaf) : std::nullopt;
  if (item.isFolder) return target && S_ISDIR(target->st_mode);
  if (target && target->st_ino == item.inode) return true;
  const std::optional<struct stat> staged = StatAt(staging_, StagedNameOf(item));
  if (staged && staged->st_ino == item.inode) return false;
  return std::nullopt;
}

Placed CommitRenames::HowPlaced(const CommitJournal::Item& item) const {
  if (item.isFolder) {
    return StatAt(staging_, FolderStagedName(item.index)) ? Placed::kFolderExchanged : Placed::kNothing;
  }
  const std::string staged = StagedNameOf(item);
  if (const std::optional<struct stat> there = StatAt(staging_, staged)) {
    return there->st_ino == item.inode ? Placed::kLinked : Placed::kExchanged;
  }
  if (StatAt(staging_, OldName(staged))) return Placed::kMovedAfterOld;
  return Placed::kMoved;
}

bool CommitRenames::MakeFoldersAbove(const std::string& target, std::vector<Applied>& applied) {
  if (install_.OpenParent(target, false)) return true;
  for (std::size_t at = target.find('/'); at != std::string::npos; at = target.find('/', at + 1)) {
    const std::string folder = target.substr(0, at);
    auto parent = install_.OpenParent(folder, false);
    if (!parent) return false;
    const std::optional<struct stat> there = StatAt(parent->fd, parent->leaf);
    if (there && S_ISDIR(there->st_mode)) continue;
    if (there || ::mkdirat(parent->fd, parent->leaf.c_str(), 0755) != 0) return false;
    madeFolders_.insert(folder);
    applied.push_back({nullptr, Placed::kNothing, folder});
  }
  return true;
}

bool CommitRenames::ApplyFile(const CommitJournal::Item& item, const OutputFolder::Parent& parent, Placed& placed,
                              std::string& why) {
  const std::string staged = StagedNameOf(item);
  const std::size_t slash = item.target.rfind('/');
  if (slash != std::string::npos && madeFolders_.contains(item.target.substr(0, slash))) {
    // A folder this commit made holds only what the commit put there: one rename, never over
    // anything (a name taken after all goes the way below).
    if (MoveToFree(staging_, staged, parent.fd, parent.leaf)) {
      placed = Placed::kMoved;
      return true;
    }
    if (errno != EEXIST) {
      why = Why(item.target, "renaming failed");
      return false;
    }
  }
  // The exchange leaves the target's old file (or a folder in the way) at the staged name,
  // where it waits until the commit is whole.
  if (Exchange(staging_, staged, parent.fd, parent.leaf)) {
    placed = Placed::kExchanged;
    // A folder that stood there has left the tree: OpenParent must not walk into it again.
    const std::optional<struct stat> old = StatAt(staging_, staged);
    if (!old || S_ISDIR(old->st_mode)) install_.ForgetLastParent();
    return true;
  }
  if (errno == ENOENT && !StatAt(parent.fd, parent.leaf)) {
    if (MoveToFree(staging_, staged, parent.fd, parent.leaf)) {
      placed = Placed::kMoved;
      return true;
    }
    why = Why(item.target, "renaming failed");
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    why = Why(item.target, "renaming failed");
    return false;
  }
  // No exchange on this file system: two renames, the old file first, which the undo and the
  // next start both know to look for.
  if (!MoveToFree(parent.fd, parent.leaf, staging_, OldName(staged))) {
    why = Why(item.target, "what stands there cannot be moved");
    return false;
  }
  install_.ForgetLastParent();
  if (!MoveToFree(staging_, staged, parent.fd, parent.leaf)) {
    why = Why(item.target, "renaming failed");
    MoveToFree(staging_, OldName(staged), parent.fd, parent.leaf);
    return false;
  }
  placed = Placed::kMovedAfterOld;
  return true;
}

bool CommitRenames::ApplyFolder(const CommitJournal::Item& item, const OutputFolder::Parent& parent, Placed& placed,
                 std::string& why) {
  const auto mode = static_cast<mode_t>(item.inode & 07777);
  const std::optional<struct stat> there = StatAt(parent.fd, parent.leaf);
  if (there && S_ISDIR(there->st_mode)) {
    placed = Placed::kNothing;
    return true;
  }
  if (!there) {
    if (::mkdirat(parent.fd, parent.leaf.c_str(), mode) != 0) {
      why = Why(item.target, "its folder cannot be made");
      return false;
    }
    placed = Placed::kFolderMade;
    madeFolders_.insert(item.target);
    return true;
  }
  // A file stands where the folder goes: an empty folder takes its place by an exchange.
  const std::string staged = FolderStagedName(item.index);
  if ((::mkdirat(staging_, staged.c_str(), mode) != 0 && errno != EEXIST) ||
      !Exchange(staging_, staged, parent.fd, parent.leaf)) {
    why = Why(item.target, "what stands in its way cannot be moved");
    return false;
  }
  placed = Placed::kFolderExchanged;
  return true;
}

bool CommitRenames::PlaceFresh(const std::vector<FreshFile>& fresh, std::vector<Applied>& applied,
                               std::string& why) {
  // Lanes note only what they did; anything else is done here afterwards, one at a time.
  std::vector<Placed> placed(fresh.size(), Placed::kNothing);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t lanes = std::min<std::size_t>({kLinkLanes, cores, fresh.size()});
  // Each folder's files on one lane, so that no two lanes wait for the same folder.
  std::vector<std::size_t> runs;  // where each folder's files begin
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (i == 0 || fresh[i].parent.fd != fresh[i - 1].parent.fd) runs.push_back(i);
  }
  runs.push_back(fresh.size());
  const auto lane = [&](std::size_t first) {
    for (std::size_t run = first; run + 1 < runs.size(); run += lanes) {
      for (std::size_t i = runs[run]; i < runs[run + 1]; ++i) {
        const FreshFile& file = fresh[i];
        const std::string staged = StagedNameOf(*file.item);
        if (::linkat(staging_, staged.c_str(), file.parent.fd, file.parent.leaf.c_str(), 0) != 0) continue;
        placed[i] = (::unlinkat(staging_, staged.c_str(), 0) == 0) ? Placed::kMoved : Placed::kLinked;
      }
    }
  };
  std::vector<std::thread> others;
  for (std::size_t first = 1; first < lanes; ++first) {
    try {
      others.emplace_back(lane, first);
    } catch (const std::system_error&) {
      break;  // what is left to do is done below
    }
  }
  if (lanes > 0) lane(0);
  for (std::thread& other : others) other.join();
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (placed[i] != Placed::kNothing) applied.push_back({fresh[i].item, placed[i], {}});
  }
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (placed[i] != Placed::kNothing) continue;
    Placed how = Placed::kNothing;
    if (!ApplyFile(*fresh[i].item, fresh[i].parent, how, why)) return false;
    applied.push_back({fresh[i].item, how, {}});
  }
  return true;
}

std::vector<std::string> CommitRenames::FoldersToMake(const std::vector<CommitJournal::Item>& items) const {
  std::vector<std::string> folders;
  std::unordered_set<std::string> seen;
  for (const CommitJournal::Item& item : items) {
    std::string path = item.isFolder ? item.target + "/" : item.target;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) continue;
    path.resize(slash);
    if (seen.contains(path)) continue;
    for (std::size_t at = path.find('/');; at = path.find('/', at + 1)) {
      const std::string folder = path.substr(0, at);
      if (seen.insert(folder).second) {
        auto parent = install_.OpenParent(folder, false);
        const std::optional<struct stat> there = parent ? StatAt(parent->fd, parent->leaf) : std::nullopt;
        if (!there) folders.push_back(folder);
      }
      if (at == std::string::npos) break;
    }
  }
  return folders;
}

void CommitRenames::RemoveMadeFolders(const std::vector<std::string>& folders) {
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    install_.ForgetLastParent();
    auto parent = install_.OpenParent(*it, false);
    if (parent) ::unlinkat(parent->fd, parent->leaf.c_str(), AT_REMOVEDIR);
  }
  install_.ForgetLastParent();
}

void CommitRenames::UndoAll(std::vector<Applied>& applied) {
  for (auto it = applied.rbegin(); it != applied.rend(); ++it) Undo(*it);
  applied.clear();
}

}  // namespace install
