/*
 * Links extraction's discard files to the registry's pending-deletion list: one function hands out
 * the callback that records a path, the other runs the recorded deletions within the given
 * folders.
 */
#include "install/extract/reboot_deletion.h"

#include "install/extract/discard_name.h"
#include "platform/pending_delete.h"

namespace install {

std::function<bool(const std::filesystem::path&)> DeleteAtRebootVia(platform::RegistryFile& registry) {
  return [&registry](const std::filesystem::path& path) { return platform::ScheduleDeleteAtReboot(registry, path); };
}

void RunScheduledDeletions(platform::RegistryFile& registry, const std::filesystem::path& tempFolder,
                           const std::vector<std::filesystem::path>& installFolders) {
  platform::PendingDeleteScope scope;
  if (!tempFolder.empty()) scope.folders.push_back(tempFolder);
  for (const std::filesystem::path& folder : installFolders) {
    if (!folder.empty()) scope.folders.push_back(folder);
  }
  // Being in a listed folder is not enough: the name must also look like "1.5000003.del", random
  // decimal 1.500000 followed by index 3.
  scope.isOwnName = [](std::string_view name) { return IsDiscardName(name); };
  platform::RunPendingDeletes(registry, scope);
}

}  // namespace install
