#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

bool IsFolder(const fs::path& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool CreateFolders(const fs::path& dir, mode_t mode) {
  if (dir.empty()) return false;
  if (IsFolder(dir)) return true;
  const fs::path parent = dir.parent_path();
  if (parent != dir && !parent.empty() && !CreateFolders(parent, mode)) return false;
  if (::mkdir(dir.c_str(), mode) == 0) return true;
  // Another process may have made it in the meantime.
  return errno == EEXIST && IsFolder(dir);
}

bool EnsurePrivateFolder(const fs::path& dir) {
  fs::path target = dir;
  // "a/b/" names the same folder as "a/b"; O_NOFOLLOW only looks at the last component.
  if (!target.has_filename()) target = target.parent_path();
  if (!CreateFolders(target.parent_path())) return false;
  if (::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Check the folder that was opened, not the name, so nothing can be swapped in between.
  UniqueFd fd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), st.st_mode & 07700) != 0) return false;
  return true;
}

}  // namespace platform
