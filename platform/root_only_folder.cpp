#include "platform/root_only_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace platform {
namespace fs = std::filesystem;
namespace {

enum class Step { kSafe, kUnsafe, kMissing };

// One folder on the way: root's, and writable by nobody else (a sticky folder is judged by
// whether what follows in it exists already: `nextExists`).
Step Judge(const fs::path& dir, bool nextExists) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return errno == ENOENT ? Step::kMissing : Step::kUnsafe;
  if (S_ISLNK(st.st_mode)) return Step::kSafe;  // judged by its parent and by where it leads
  if (!S_ISDIR(st.st_mode) || st.st_uid != 0) return Step::kUnsafe;
  const bool othersWrite = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0);
  if (!othersWrite) return Step::kSafe;
  return (st.st_mode & S_ISVTX) != 0 && nextExists ? Step::kSafe : Step::kUnsafe;
}

// Every existing folder of the path as written: "/", "/opt", "/opt/Corvandel"...
bool ChainIsRootOnly(const fs::path& path) {
  fs::path prefix;
  std::vector<fs::path> parts;
  for (const fs::path& part : path) parts.push_back(part);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    prefix /= parts[i];
    bool nextExists = false;
    if (i + 1 < parts.size()) {
      struct stat next {};
      nextExists = ::lstat((prefix / parts[i + 1]).c_str(), &next) == 0 && next.st_uid == 0;
    }
    switch (Judge(prefix, nextExists)) {
      case Step::kSafe: break;
      case Step::kUnsafe: return false;
      case Step::kMissing: return true;  // the rest is made by root inside a folder only root changes
    }
  }
  return true;
}

}  // namespace

bool OnlyRootCanChange(const fs::path& folder) {
  if (!folder.is_absolute()) return false;
  const fs::path written = folder.lexically_normal();
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(written, error);
  if (error) return false;
  return ChainIsRootOnly(written) && ChainIsRootOnly(resolved);
}

}  // namespace platform
