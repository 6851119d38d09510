#include "install/extract/reboot_deletion.h"

#include "platform/pending_delete.h"

namespace install {

std::function<bool(const std::filesystem::path&)> DeleteAtRebootVia(platform::RegistryFile& registry) {
  return [&registry](const std::filesystem::path& path) { return platform::ScheduleDeleteAtReboot(registry, path); };
}

}  // namespace install
