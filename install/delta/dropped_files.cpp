/*
 * Deletes what a new version no longer ships, counting only the removals that succeed. A file is
 * first compared with its record, then RemoveBelow walks to its parent folder by descriptor and
 * unlinks the last part there. The caller's order matters: a folder goes only once it is empty.
 */
#include "install/delta/dropped_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "platform/unique_fd.h"

namespace install {
namespace {

// Unlinks `name` below the folder `root`, opening each folder on the way with O_NOFOLLOW.
bool RemoveBelow(int root, std::string_view name, bool folder) {
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  // A duplicate, so that the walk can close each folder it leaves while `root` stays open for the
  // next name.
  platform::UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  while (current.valid()) {
    const std::size_t separator = name.find_first_of("/\\");
    const std::string part(name.substr(0, separator));
    // An empty part comes from a leading or doubled separator: "/a" and "a//b" are both refused.
    if (part.empty() || part == "..") return false;
    if (part == "." && separator == std::string_view::npos) return false;
    if (separator == std::string_view::npos) {
      return ::unlinkat(current.get(), part.c_str(), folder ? AT_REMOVEDIR : 0) == 0;
    }
    current = platform::UniqueFd(
        ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    name.remove_prefix(separator + 1);
  }
  return false;
}

}  // namespace

std::size_t RemoveDroppedFiles(const std::string& installDir, const std::vector<InstalledFile>& dropped) {
  const platform::UniqueFd root(::open(installDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return 0;
  std::size_t removed = 0;
  for (const InstalledFile& file : dropped) {
    if (!file.folder && !file.Unchanged(installDir + file.name)) continue;
    if (RemoveBelow(root.get(), file.name, file.folder)) ++removed;
  }
  return removed;
}

}  // namespace install
