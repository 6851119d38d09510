#include "platform/pending_delete.h"

#include <fstream>
#include <optional>
#include <system_error>

#include "platform/hex_text.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// A folder as compared: normalised, without a final separator.
fs::path FolderKey(const fs::path& folder) {
  fs::path key = folder.lexically_normal();
  // After normalising, "/opt/app/" still ends in a separator and has no filename, so its parent
  // "/opt/app" is the key. The root stays as it is, for InScope to recognise.
  if (!key.has_filename() && key.has_parent_path() && key != key.root_path()) key = key.parent_path();
  return key;
}

bool InScope(const fs::path& path, const PendingDeleteScope& scope) {
  // Only a path already in normal form passes, so "/opt/app/../x" is refused rather than resolved.
  // An unset isOwnName refuses everything, since calling it would throw.
  if (!path.is_absolute() || !path.has_filename() || path.lexically_normal() != path || !scope.isOwnName) {
    return false;
  }
  const std::string name = path.filename().string();
  if (name == "." || name == ".." || !scope.isOwnName(name)) return false;
  const fs::path parent = FolderKey(path.parent_path());
  for (const fs::path& folder : scope.folders) {
    // An empty or root folder never counts: it would put the whole system in scope.
    if (folder.empty() || FolderKey(folder) == FolderKey(folder).root_path()) continue;
    // Only direct children match: for the folder "/opt/app", "/opt/app/a" passes and
    // "/opt/app/a/b" does not.
    if (FolderKey(folder) == parent) return true;
  }
  return false;
}

}  // namespace

std::string CurrentBootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
  return id;
}

bool ScheduleDeleteAtReboot(RegistryFile& registry, const fs::path& path) {
  const std::string bootId = CurrentBootId();
  if (!path.is_absolute() || bootId.empty()) return false;
  return registry.WriteString(kPendingDeletesKey, HexEncode(path.string()), bootId);
}

void RunPendingDeletes(RegistryFile& registry, const PendingDeleteScope& scope) {
  const std::string bootId = CurrentBootId();
  // Without the boot id this boot cannot be told from the one that scheduled the deletions.
  if (!bootId.empty()) RunPendingDeletes(registry, scope, bootId);
}

void RunPendingDeletes(RegistryFile& registry, const PendingDeleteScope& scope, const std::string& bootId) {
  for (const auto& [name, recordedBoot] : registry.Values(kPendingDeletesKey)) {
    if (recordedBoot == bootId) continue;
    const auto decoded = HexDecode(name);
    // A name that does not decode becomes an empty path, which InScope refuses, so the entry is
    // dropped below.
    const fs::path path = decoded ? fs::path(*decoded) : fs::path();
    if (InScope(path, scope)) {
      // remove_all removes a symbolic link itself and never descends through one.
      std::error_code ec;
      fs::remove_all(path, ec);
      // A path that is already gone is no error for remove_all, so its entry is dropped too.
      if (ec) continue;
    }
    registry.DeleteValue(kPendingDeletesKey, name);
  }
}

}  // namespace platform
