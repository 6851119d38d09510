/*
 * Offers the cache folder's "tmp" only after EnsurePrivateFolder accepts it; an empty cache path
 * would turn it into a relative one.
 */
#include "platform/temp_folder.h"

#include "platform/known_folders.h"
#include "platform/private_folder.h"

namespace platform {

std::optional<std::filesystem::path> PrivateTempFolder() {
  const std::filesystem::path cache = CacheFolder();
  if (cache.empty()) return std::nullopt;
  const std::filesystem::path dir = cache / "tmp";
  if (!EnsurePrivateFolder(dir)) return std::nullopt;
  // Joining an empty name adds the final "/".
  return dir / "";
}

}  // namespace platform
