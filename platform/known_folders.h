#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The user's folders, looked up in the environment at every call (never cached), following the
// XDG base-directory rules: a variable that is unset, empty or not an absolute path is ignored.

// $HOME, else the home folder of the user database; empty when neither is known.
std::filesystem::path HomeFolder();

// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path LocalAppDataFolder();

// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path ConfigFolder();

// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path CacheFolder();

// The XDG user folder DESKTOP (user-dirs.dirs), else ~/Desktop; nullopt when no home is known.
std::optional<std::filesystem::path> DesktopFolder();

// The desktop folder of another account whose home is `home`, as its own session finds it
// without any variable of its own: DESKTOP in home/.config/user-dirs.dirs, else home/Desktop;
// nullopt when `home` is not an absolute path. Reads that account's files: a root process calls
// it with the account's rights (UserFileRights).
std::optional<std::filesystem::path> DesktopFolderOf(const std::filesystem::path& home);

// Where desktop entries of the user's menu live: LocalAppDataFolder()/applications.
std::filesystem::path ProgramsFolder();

// Linux has no desktop shared by all users.
std::optional<std::filesystem::path> CommonDesktopFolder();

}  // namespace platform
