#pragma once

#include <filesystem>
#include <vector>

namespace install {

// The folder `folder` and those above it that do not exist yet, deepest first: what making it
// will create, so that a failed first installation can take exactly those back.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder);

// Removes `folders` (deepest first, as MissingFolders gives them), each only while it is empty:
// a folder that holds anything, and every folder above it, stays.
void RemoveEmptyFolders(const std::vector<std::filesystem::path>& folders);

}  // namespace install
