/*
 * Turns install folders into registry values and back. Noting and forgetting both build the value
 * name through Key, so different spellings of one folder meet in one value. Reading decodes and
 * checks each value again, and skips those whose name does not give a normalized absolute path.
 */
#include "install/extract/pending_installs.h"

#include <algorithm>

#include "platform/hex_text.h"

namespace install {
namespace {

// One spelling per folder: without a final separator.
std::string Key(const std::filesystem::path& installDir) {
  // "/opt/x/../app/" becomes "/opt/app"; the size check keeps "/" from being emptied.
  std::string text = installDir.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return platform::HexEncode(text);
}

}  // namespace

bool NotePendingInstall(platform::RegistryFile& registry, const PendingInstall& pending) {
  if (!pending.installDir.is_absolute()) return false;
  const std::string made = pending.madeFrom.empty() ? "-" : Key(pending.madeFrom);
  return registry.WriteString(kPendingInstallsKey, Key(pending.installDir), made);
}

void ForgetPendingInstall(platform::RegistryFile& registry, const std::filesystem::path& installDir) {
  if (!installDir.is_absolute()) return;
  registry.DeleteValue(kPendingInstallsKey, Key(installDir));
}

std::vector<PendingInstall> PendingInstalls(const platform::RegistryFile& registry) {
  const auto decode = [](std::string_view hex) -> std::optional<std::filesystem::path> {
    const std::optional<std::string> path = platform::HexDecode(hex);
    if (!path || path->empty() || path->find('\0') != std::string::npos) return std::nullopt;
    std::filesystem::path folder(*path);
    if (!folder.is_absolute() || folder.lexically_normal() != folder) return std::nullopt;
    return folder;
  };
  std::vector<PendingInstall> pending;
  for (const auto& [name, data] : registry.Values(kPendingInstallsKey)) {
    std::optional<std::filesystem::path> folder = decode(name);
    if (!folder) continue;
    // Data that does not decode costs only madeFrom, which is left empty; the install folder is
    // still reported.
    std::optional<std::filesystem::path> made = data == "-" ? std::nullopt : decode(data);
    // Only the folder itself or one above it can have been made to reach it.
    if (made && std::mismatch(made->begin(), made->end(), folder->begin(), folder->end()).first != made->end()) {
      // The comparison goes by path component: "/opt" is accepted for "/opt/app", "/opt/ap" is
      // not.
      made.reset();
    }
    pending.push_back({std::move(*folder), made.value_or(std::filesystem::path())});
  }
  return pending;
}

}  // namespace install
