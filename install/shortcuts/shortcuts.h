#pragma once

#include <string>

#include "product/installer_profile.h"
#include "install/shortcuts/shell_folders.h"

namespace install {

// The product's links, in this order: one in the "常用软件" folder of the all-users desktop (only
// when another program has made that folder), one on the desktop, and a start-menu folder named
// after the product with a link to the main program and one to "uninst.exe". Every link starts
// its target in the target's folder. Existing links are replaced. A link whose folder is unknown
// is skipped; no failure stops the others.
void CreateShortcuts(const product::InstallerProfile& profile, const std::string& installDir, int osBits,
                     const ShortcutFolders& folders);

}  // namespace install
