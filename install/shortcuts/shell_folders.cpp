#include "install/shortcuts/shell_folders.h"

#include <string>

#include "platform/known_folders.h"
#include "platform/user_file_rights.h"
#include "sys/registry_key.h"
#include "sys/text.h"

namespace install {
namespace {

constexpr const char* kShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::filesystem::path ShellFolderValue(platform::RegistryFile& registry, const char* name) {
  sys::RegistryKey key(registry);
  return sys::FromAnsi(key.ReadString(kShellFoldersKey, name));
}

}  // namespace

std::filesystem::path DesktopShellFolder(platform::RegistryFile& registry) {
  // Only an empty value leads to the fallback: a relative one such as "Desk" is returned as it is,
  // and CreateShortcuts then skips that folder.
  std::filesystem::path folder = ShellFolderValue(registry, "Desktop");
  if (!folder.empty()) return folder;
  // An unknown desktop folder becomes an empty path, so callers must check it before appending a
  // file name.
  return platform::DesktopFolder().value_or(std::filesystem::path());
}

std::filesystem::path ProgramsShellFolder(platform::RegistryFile& registry) {
  std::filesystem::path folder = ShellFolderValue(registry, "Programs");
  if (!folder.empty()) return folder;
  return platform::ProgramsFolder();
}

ShortcutFolders ShortcutFolders::ForMachine(const product::InstallScope& scope) {
  ShortcutFolders folders{{}, scope.machine.menuFolder, platform::CommonDesktopFolder()};
  if (const std::optional<platform::FileAccount> account = scope.DesktopAccount()) {
    platform::UserFileRights rights(*account);
    if (rights.active()) folders.desktop = platform::DesktopFolderOf(scope.desktopUser->home).value_or(std::filesystem::path());
  }
  return folders;
}

ShortcutFolders ShortcutFolders::LookUp(platform::RegistryFile& registry) {
  return ShortcutFolders{DesktopShellFolder(registry), ProgramsShellFolder(registry), platform::CommonDesktopFolder()};
}

}  // namespace install
