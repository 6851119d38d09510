/*
 * Adjusts the file creation mask and the environment, both of which hold for the whole process.
 * KeepOwnFoldersOutOf compares each folder variable with the other home after links are resolved.
 * HOME is treated last and on its own, because it has a replacement in the user database while the
 * others are simply dropped.
 */
#include "platform/own_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace platform {
namespace fs = std::filesystem;
namespace {

// The folder as the file system resolves it, so that a link or a ".." cannot hide where it lies.
fs::path Resolved(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : resolved;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = Resolved(path).lexically_relative(Resolved(folder));
  // Against "/home/u", "/home/u/.cache" gives ".cache" and the folder itself gives ".", both
  // accepted; "/home/ux" gives "../ux" and is refused. An empty result means the two paths cannot
  // be related.
  return !relative.empty() && *relative.begin() != "..";
}

std::string DatabaseHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return result->pw_dir;
  }
  return {};
}

}  // namespace

void LetEveryoneReadNewFiles() { ::umask(022); }

void KeepOwnFoldersOutOf(const fs::path& otherHome) {
  if (otherHome.empty() || !otherHome.is_absolute()) return;
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0' && IsInside(value, otherHome)) ::unsetenv(name);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0' || !IsInside(home, otherHome)) return;
  const std::string own = DatabaseHome();
  // The database home can be unknown or itself lie in otherHome; HOME is then dropped rather than
  // left pointing there.
  if (!own.empty() && !IsInside(own, otherHome)) {
    ::setenv("HOME", own.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

}  // namespace platform
