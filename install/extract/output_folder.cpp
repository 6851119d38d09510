#include "install/extract/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <vector>

#include "platform/folder_path.h"

namespace install {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Splits on both separators; nothing when a ".." name appears.
std::optional<std::vector<std::string_view>> SplitNames(std::string_view relative) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && !IsSeparator(relative[i])) continue;
    std::string_view name = relative.substr(start, i - start);
    start = i + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") return std::nullopt;
    names.push_back(name);
  }
  return names;
}

int OpenFolderAt(int dirfd, const std::string& name, bool follow) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (!follow) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::openat(dirfd, name.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

constexpr std::string_view kTemporaryPrefix = ".vtz-";
constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::size_t kTemporaryDigits = 16;

// Removes every temporary file in the folder open at `fd` (never a folder, never followed).
void RemoveLeftovers(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* item = ::readdir(dir)) {
    if (OutputFolder::IsTemporaryName(item->d_name)) leftovers.emplace_back(item->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : leftovers) ::unlinkat(fd, name.c_str(), 0);
}

}  // namespace

OutputFolder OutputFolder::Open(const std::filesystem::path& root, Links links, Leftovers leftovers) {
  OutputFolder folder;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  folder.root_.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  folder.path_ = root.string();
  platform::AddTrailingSlash(folder.path_, platform::EmptyFolder::kBecomesRoot);
  folder.links_ = links;
  folder.leftovers_ = leftovers;
  folder.tempCounter_ = std::make_unique<std::atomic<std::uint64_t>>(std::random_device{}());
  if (folder.IsOpen() && leftovers == Leftovers::kRemove) {
    RemoveLeftovers(folder.root_.get());
    folder.cleared_.insert("");
  }
  return folder;
}

std::optional<std::string_view> OutputFolder::RelativePart(std::string_view target) const {
  if (!target.starts_with(path_)) {
    // The root itself, written without its final "/".
    if (target.size() + 1 == path_.size() && std::string_view(path_).starts_with(target)) return std::string_view{};
    return std::nullopt;
  }
  return target.substr(path_.size());
}

std::optional<OutputFolder::Parent> OutputFolder::OpenParent(std::string_view relative, bool create) const {
  if (!IsOpen()) return std::nullopt;
  auto names = SplitNames(relative);
  if (!names || names->empty()) return std::nullopt;
  const bool follow = links_ == Links::kFollow;
  Parent parent;
  parent.fd = root_.get();
  std::string folderNames;
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    if (i > 0) folderNames += '/';
    folderNames += (*names)[i];
  }
  const auto clearOnce = [&](bool made) {
    if (!create || leftovers_ != Leftovers::kRemove || cleared_.contains(folderNames)) return;
    if (!made) RemoveLeftovers(parent.fd);  // a folder made just now holds nothing
    cleared_.insert(folderNames);
  };
  if (!folderNames.empty() && lastParent_ && folderNames == lastParentNames_) {
    parent.owned = lastParent_;
    parent.fd = lastParent_->get();
    parent.leaf.assign(names->back());
    clearOnce(false);
    return parent;
  }
  std::string name;
  bool made = false;
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    name.assign((*names)[i]);
    int fd = OpenFolderAt(parent.fd, name, follow);
    made = false;
    if (fd < 0 && errno == ENOENT && create) {
      if (::mkdirat(parent.fd, name.c_str(), 0755) == 0) {
        made = true;
      } else if (errno != EEXIST) {
        return std::nullopt;
      }
      fd = OpenFolderAt(parent.fd, name, follow);
    }
    if (fd < 0) return std::nullopt;  // a link (ELOOP), a file (ENOTDIR), or missing
    parent.owned = std::make_shared<const platform::UniqueFd>(fd);
    parent.fd = fd;
  }
  parent.leaf.assign(names->back());
  clearOnce(made);
  if (parent.owned) {
    lastParentNames_ = std::move(folderNames);
    lastParent_ = parent.owned;
  }
  return parent;
}

bool OutputFolder::MakeFolders(std::string_view relative, mode_t mode) const {
  auto names = SplitNames(relative);
  if (!IsOpen() || !names) return false;
  if (names->empty()) return true;  // the root itself
  auto parent = OpenParent(relative, true);
  if (!parent) return false;
  if (::mkdirat(parent->fd, parent->leaf.c_str(), mode) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  const int flags = links_ == Links::kFollow ? 0 : AT_SYMLINK_NOFOLLOW;
  return ::fstatat(parent->fd, parent->leaf.c_str(), &st, flags) == 0 && S_ISDIR(st.st_mode);
}

bool OutputFolder::RemoveFile(std::string_view relative) const {
  auto parent = OpenParent(relative, false);
  return parent && ::unlinkat(parent->fd, parent->leaf.c_str(), 0) == 0;
}

bool OutputFolder::SetTimes(std::string_view relative, const struct timespec (&times)[2]) const {
  auto parent = OpenParent(relative, false);
  const int flags = links_ == Links::kFollow ? 0 : AT_SYMLINK_NOFOLLOW;
  return parent && ::utimensat(parent->fd, parent->leaf.c_str(), times, flags) == 0;
}

std::optional<std::uint64_t> OutputFolder::RegularFileSize(std::string_view relative) const {
  auto parent = OpenParent(relative, false);
  struct stat st {};
  if (!parent || ::fstatat(parent->fd, parent->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

void OutputFolder::ForgetLastParent() const {
  lastParent_.reset();
  lastParentNames_.clear();
}

bool OutputFolder::MoveToRoot(std::string_view relative, const std::string& name) const {
  auto parent = OpenParent(relative, false);
  // What moves may be the remembered folder or one above it.
  ForgetLastParent();
  if (!parent || name.empty() || name.find('/') != std::string::npos) return false;
  return ::renameat(parent->fd, parent->leaf.c_str(), root_.get(), name.c_str()) == 0;
}

bool OutputFolder::MoveFromRoot(const std::string& name, std::string_view relative) const {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  auto parent = OpenParent(relative, false);
  if (!parent) return false;
  if (::renameat2(root_.get(), name.c_str(), parent->fd, parent->leaf.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: the same check, not atomic, which only this tree's one
  // writer could race.
  struct stat st {};
  if (::fstatat(parent->fd, parent->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
  return ::renameat(root_.get(), name.c_str(), parent->fd, parent->leaf.c_str()) == 0;
}

std::string OutputFolder::TemporaryName() const {
  char name[40];
  const std::uint64_t number = tempCounter_ ? tempCounter_->fetch_add(1, std::memory_order_relaxed) : 0;
  std::snprintf(name, sizeof name, ".vtz-%016llx.part", static_cast<unsigned long long>(number));
  return name;
}

bool OutputFolder::IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  const std::string_view digits = name.substr(kTemporaryPrefix.size(), kTemporaryDigits);
  for (const char c : digits) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

std::optional<std::string> OutputFolder::CanonicalPath(std::string_view relative) {
  auto names = SplitNames(relative);
  if (!names) return std::nullopt;
  std::string path;
  for (const std::string_view name : *names) {
    if (!path.empty()) path += '/';
    path += name;
  }
  return path;
}

}  // namespace install
