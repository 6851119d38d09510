#include "install/job/made_folders.h"

#include <unistd.h>

#include <system_error>

namespace install {

std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  if (folder.empty()) return missing;
  std::filesystem::path at = folder.lexically_normal();
  if (!at.has_filename()) at = at.parent_path();  // "a/b/" names "a/b"
  std::error_code error;
  while (!at.empty() && at != at.root_path() && !std::filesystem::exists(std::filesystem::symlink_status(at, error))) {
    missing.push_back(at);
    at = at.parent_path();
  }
  return missing;
}

void RemoveEmptyFolders(const std::vector<std::filesystem::path>& folders) {
  for (const std::filesystem::path& folder : folders) {
    // rmdir removes only an empty folder, and never follows a link.
    if (::rmdir(folder.c_str()) != 0) return;
  }
}

}  // namespace install
