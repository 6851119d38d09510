#include "install/shortcuts/shortcuts.h"

#include <optional>
#include <system_error>

#include "install/shortcuts/create_shortcut.h"
#include "sys/format.h"

namespace install {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLinkExtension = ".desktop";
constexpr const char* kSharedSoftwareFolder = "常用软件";
constexpr const char* kUninstallLinkName = "卸载";

// A folder that is not known, or not absolute, would put the link wherever the installer's
// current folder happens to be.
bool Usable(const fs::path& folder) { return !folder.empty() && folder.is_absolute(); }

}  // namespace

void CreateShortcuts(const product::InstallerProfile& profile, const std::string& installDir, int osBits,
                     const ShortcutFolders& folders, const ShortcutRights& rights) {
  const fs::path program = product::MainProgramPath(profile, installDir, osBits);
  const fs::path uninstaller = sys::FormatText("%suninst.exe", installDir.c_str());
  const std::string linkFile = profile.displayName + kLinkExtension;

  const fs::path startMenu = folders.programs / profile.displayName;
  if (Usable(folders.programs)) {
    std::error_code ignored;
    fs::create_directories(startMenu, ignored);
  }

  if (folders.commonDesktop && Usable(*folders.commonDesktop)) {
    const fs::path shared = *folders.commonDesktop / kSharedSoftwareFolder;
    std::error_code ec;
    // Only where another program has made it: the installer never creates this folder.
    if (fs::is_directory(shared, ec)) CreateShortcut(program, shared / linkFile);
  }
  if (Usable(folders.desktop)) {
    std::optional<platform::UserFileRights> asOwner;
    if (rights.desktopAccount) asOwner.emplace(*rights.desktopAccount);
    if (!asOwner || asOwner->active()) {
      // The XDG desktop folder may not have been made yet on a fresh account.
      std::error_code ignored;
      fs::create_directories(folders.desktop, ignored);
      CreateShortcut(program, folders.desktop / linkFile);
    }
  }
  if (Usable(folders.programs)) {
    CreateShortcut(program, startMenu / linkFile);
    CreateShortcut(uninstaller, startMenu / (std::string(kUninstallLinkName) + kLinkExtension),
                   rights.uninstallAsAdministrator ? LinkRights::kAdministrator : LinkRights::kOpener);
  }
}

}  // namespace install
