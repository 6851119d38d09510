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

// Where desktop entries of the user's menu live: LocalAppDataFolder()/applications.
std::filesystem::path ProgramsFolder();

// Linux has no desktop shared by all users.
std::optional<std::filesystem::path> CommonDesktopFolder();

}  // namespace platform
