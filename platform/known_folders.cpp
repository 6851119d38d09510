/*
 * Works out where the user's folders are from the environment, the user database and the
 * user-dirs.dirs file. HomeFolder is the base: the XDG folders fall back to paths below it, and
 * both desktop lookups read user-dirs.dirs before they settle for Desktop in the home. A home that
 * cannot be found is passed on as an empty path or nullopt, so callers must test for it.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

fs::path HomeRelative(const char* variable, const char* fallback) {
  if (auto value = AbsoluteEnv(variable)) return *value;
  const fs::path home = HomeFolder();
  // Joining the fallback to an empty home would give a relative path such as ".config", which
  // would then depend on the current directory.
  return home.empty() ? fs::path() : home / fallback;
}

// Reads the value of one line of user-dirs.dirs: a double-quoted shell word that starts with
// "$HOME/" or "/", where a backslash escapes the next character.
std::optional<fs::path> ParseUserDir(std::string_view quoted, const fs::path& home) {
  if (quoted.size() < 2 || quoted.front() != '"') return std::nullopt;
  std::string value;
  std::size_t i = 1;
  for (; i < quoted.size() && quoted[i] != '"'; ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
    value.push_back(quoted[i]);
  }
  if (i >= quoted.size()) return std::nullopt;
  constexpr std::string_view kHome = "$HOME";
  // "$HOME" counts only as a whole component: "$HOMEWORK/x" is not expanded and, having no leading
  // slash, ends in nullopt.
  if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    // For "$HOME/Desktop" the rest is "/Desktop"; its slashes must go, since joining an absolute
    // path to home would discard home.
    std::string rest = value.substr(kHome.size());
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return rest.empty() ? home : home / rest;
  }
  if (!value.empty() && value.front() == '/') return fs::path(value);
  return std::nullopt;
}

std::optional<fs::path> UserDir(std::string_view key, const fs::path& home, const fs::path& config) {
  std::ifstream in(config / "user-dirs.dirs");
  std::optional<fs::path> found;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view view(line);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    if (view.substr(0, key.size()) != key || view.substr(key.size(), 1) != "=") continue;
    // Like the shell that sources this file, the last assignment wins.
    if (auto dir = ParseUserDir(view.substr(key.size() + 1), home)) found = dir;
  }
  return found;
}

}  // namespace

fs::path HomeFolder() {
  if (auto home = AbsoluteEnv("HOME")) return *home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // A return of 0 with a null result means the user has no entry. pw_dir points into buffer, so it
  // is copied into the path before buffer goes away.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return fs::path(result->pw_dir);
  }
  return {};
}

fs::path LocalAppDataFolder() { return HomeRelative("XDG_DATA_HOME", ".local/share"); }

fs::path ConfigFolder() { return HomeRelative("XDG_CONFIG_HOME", ".config"); }

fs::path CacheFolder() { return HomeRelative("XDG_CACHE_HOME", ".cache"); }

std::optional<fs::path> DesktopFolder() {
  const fs::path home = HomeFolder();
  if (home.empty()) return std::nullopt;
  if (auto dir = UserDir("XDG_DESKTOP_DIR", home, ConfigFolder())) return dir;
  return home / "Desktop";
}

std::optional<fs::path> DesktopFolderOf(const fs::path& home) {
  if (home.empty() || !home.is_absolute()) return std::nullopt;
  // The config folder is built from home, not taken from ConfigFolder(), because XDG_CONFIG_HOME
  // describes the calling process's user.
  if (auto dir = UserDir("XDG_DESKTOP_DIR", home, home / ".config")) return dir;
  return home / "Desktop";
}

fs::path ProgramsFolder() {
  const fs::path data = LocalAppDataFolder();
  return data.empty() ? fs::path() : data / "applications";
}

std::optional<fs::path> CommonDesktopFolder() { return std::nullopt; }

}  // namespace platform
