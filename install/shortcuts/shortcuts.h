#pragma once

#include <optional>
#include <string>

#include "platform/user_file_rights.h"

#include "product/installer_profile.h"
#include "install/shortcuts/shell_folders.h"

namespace install {

// The product's links, in this order: one in the "常用软件" folder of the all-users desktop (only
// when another program has made that folder), one on the desktop, and a start-menu folder named
// after the product with a link to the main program and one to "uninst.exe". Every link starts
// its target in the target's folder. Existing links are replaced. A link whose folder is unknown
// is skipped; no failure stops the others.
//
// `desktopAccount`, when set, is the account whose desktop gets the link (root installing for
// every user on behalf of the person at the screen): that link and its folder are written with
// the account's rights, and skipped when those cannot be taken. With `uninstallAsAdministrator`
// the "卸载" entry asks for administrator rights (pkexec) before it starts the uninstaller.
struct ShortcutRights {
  std::optional<platform::FileAccount> desktopAccount;
  bool uninstallAsAdministrator = false;
};
void CreateShortcuts(const product::InstallerProfile& profile, const std::string& installDir, int osBits,
                     const ShortcutFolders& folders, const ShortcutRights& rights = {});

}  // namespace install
