#pragma once

#include <filesystem>

#include "install/shortcuts/desktop_entry.h"

namespace install {

// Makes `link` (a ".desktop" file) start `target` in the folder that holds it, shown under the
// link's own name (its file name without ".desktop"). Any previous file at `link` is deleted
// first; the new one is written atomically with mode 0755. The link's folder must exist. False
// when the link could not be written.
// `rights` says how the link starts its target.
bool CreateShortcut(const std::filesystem::path& target, const std::filesystem::path& link,
                    LinkRights rights = LinkRights::kOpener);

}  // namespace install
