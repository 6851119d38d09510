#pragma once

#include <filesystem>
#include <vector>

#include "platform/registry_file.h"

namespace install {

// The install folders an installation has started in and not yet ended in, kept in the registry
// file so that the next start finds a folder the user chose (and that nothing else names yet) to
// recover it (RecoverInstallFolder). A folder is noted before its staging begins and forgotten
// once its installation has failed cleanly or been registered.

// Registry key of the list. Each value is one folder: its name is the path's bytes in lower-case
// hexadecimal (value names match without regard to case, paths do not), its data the same for
// the highest folder the installation made itself to reach it, or "-" when it made none.
inline constexpr std::string_view kPendingInstallsKey = "Software\\Corvandel\\PendingInstalls";

struct PendingInstall {
  std::filesystem::path installDir;
  // The highest folder (installDir or one above it) that the installation made; empty: none.
  // A failed first installation takes these back when they are empty.
  std::filesystem::path madeFrom;
};

bool NotePendingInstall(platform::RegistryFile& registry, const PendingInstall& pending);
void ForgetPendingInstall(platform::RegistryFile& registry, const std::filesystem::path& installDir);
// The noted folders (absolute paths only; anything else in the list is ignored).
std::vector<PendingInstall> PendingInstalls(const platform::RegistryFile& registry);

}  // namespace install
