#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_file.h"

namespace platform {

// Deletion at the next restart. Linux has no such list, so the layer keeps one in the registry
// file, each path stamped with the boot it was scheduled in; the next program using the layer in
// a later boot carries the deletions out.

// Registry key of the list. Each value is one path: its name is the path's bytes in lower-case
// hexadecimal (value names match without regard to case, paths do not), its data the boot id.
inline constexpr std::string_view kPendingDeletesKey =
    "System\\CurrentControlSet\\Control\\Session Manager\\PendingFileDeletes";

// /proc/sys/kernel/random/boot_id without its line end; empty when it cannot be read.
std::string CurrentBootId();

// Records an absolute path for deletion after the next restart. False when the path is relative,
// the boot id is unknown or the registry file cannot be written.
bool ScheduleDeleteAtReboot(RegistryFile& registry, const std::filesystem::path& path);

// What RunPendingDeletes may delete: a listed path whose folder is one of `folders` exactly and
// whose name `isOwnName` accepts. The list lives in a file the user can write, so it is not
// trusted to name only what was scheduled.
struct PendingDeleteScope {
  std::vector<std::filesystem::path> folders;
  std::function<bool(std::string_view name)> isOwnName;
};

// Deletes every listed path recorded in another boot that lies in `scope` (a file, or a folder
// with all it holds; symbolic links are removed, never followed) and drops its entry. Entries
// outside the scope (another folder, another name, a relative path, undecodable) are dropped
// without their path being looked at. Entries of the current boot stay, and so do entries whose
// path could not be deleted, to be tried again next time.
void RunPendingDeletes(RegistryFile& registry, const PendingDeleteScope& scope);

// As above with an explicit boot id, so that a test can play a later boot.
void RunPendingDeletes(RegistryFile& registry, const PendingDeleteScope& scope, const std::string& bootId);

}  // namespace platform
