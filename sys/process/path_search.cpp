/*
 * Resolves a bare command name by walking PATH from left to right and testing each candidate with
 * IsExecutableFile, so the first match wins. PATH is read again on each call.
 */
#include "sys/process/path_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/folder_path.h"

namespace sys {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return false;
  // Folders can pass the X_OK test too, hence the regular-file check.
  return S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindOnPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* pathVar = std::getenv("PATH");
  if (pathVar == nullptr) return std::nullopt;
  std::string_view folders(pathVar);
  while (true) {
    const std::size_t colon = folders.find(':');
    // At the last folder colon is npos, and substr then takes the whole rest. "/usr/bin::/bin"
    // gives "/usr/bin", an empty piece that is skipped, and "/bin".
    const std::string_view folder = folders.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate(folder);
      platform::AddTrailingSlash(candidate, platform::EmptyFolder::kBecomesRoot);
      candidate.append(name);
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

}  // namespace sys
