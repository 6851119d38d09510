#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/registry_file.h"

namespace install {

// The scheduleDeleteAtReboot of ExtractionEnvironment that records paths in `registry`'s
// pending-deletion list. `registry` must outlive the returned function.
std::function<bool(const std::filesystem::path&)> DeleteAtRebootVia(platform::RegistryFile& registry);

// Carries out the deletions of earlier boots that extraction scheduled: discard names
// (IsDiscardName) directly in `tempFolder` or in one of `installFolders`. Any other entry of
// the list is dropped unread. Empty folders are skipped, never taken for "/".
void RunScheduledDeletions(platform::RegistryFile& registry, const std::filesystem::path& tempFolder,
                           const std::vector<std::filesystem::path>& installFolders);

}  // namespace install
