#pragma once

#include <string>
#include <vector>

#include "install/record/installed_files.h"

namespace install {

// Removes from `installDir` (ending in "/") the files and folders a new version no longer has
// (DroppedFiles): a file only while it is still exactly as the record saw it (one the user has
// changed since stays), a folder only when it is empty. Nothing outside the folder is touched:
// the path is walked folder by folder without following a symbolic link. Best effort; returns
// how many were removed.
std::size_t RemoveDroppedFiles(const std::string& installDir, const std::vector<InstalledFile>& dropped);

}  // namespace install
