#pragma once

#include <filesystem>
#include <functional>

#include "platform/registry_file.h"

namespace install {

// The scheduleDeleteAtReboot of ExtractionEnvironment that records paths in `registry`'s
// pending-deletion list. `registry` must outlive the returned function.
std::function<bool(const std::filesystem::path&)> DeleteAtRebootVia(platform::RegistryFile& registry);

}  // namespace install
