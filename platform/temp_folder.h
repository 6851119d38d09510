#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The user's private temporary folder, ${XDG_CACHE_HOME:-~/.cache}/tmp/ (ending in "/"): created
// 0700 when missing. Downloaded code waits here before it runs, so a shared world-writable folder
// is never used, and the folder is refused (nullopt) when it is a symbolic link, belongs to
// someone else, or is open to group or others and cannot be closed.
std::optional<std::filesystem::path> PrivateTempFolder();

}  // namespace platform
