#pragma once

#include <filesystem>
#include <optional>

#include "platform/registry_file.h"
#include "product/install_scope.h"

namespace install {

// Where the user's shortcuts go. Each lookup reads the "Shell Folders" value of the registry
// file first and falls back to the desktop's own folder when the value is missing or empty.
// An empty path means the folder is unknown.
struct ShortcutFolders {
  std::filesystem::path desktop;
  std::filesystem::path programs;
  std::optional<std::filesystem::path> commonDesktop;  // the all-users desktop; none on Linux

  // Looks all three up now.
  static ShortcutFolders LookUp(platform::RegistryFile& registry);
  // Those of an installation for every user, looked up now: the machine's applications folder,
  // the desktop user's own desktop folder (looked up in their home with their rights; unknown
  // when there is no desktop user or those rights cannot be taken), no all-users desktop.
  static ShortcutFolders ForMachine(const product::InstallScope& scope);
};

// "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" value "Desktop", else the
// XDG desktop folder.
std::filesystem::path DesktopShellFolder(platform::RegistryFile& registry);
// The same key's value "Programs", else the folder of the user's menu entries.
std::filesystem::path ProgramsShellFolder(platform::RegistryFile& registry);

}  // namespace install
