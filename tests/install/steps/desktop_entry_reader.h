#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace installtest {

// Reads a Desktop Entry the way a desktop does, independently of the code that writes them.
struct ReadEntry {
  std::map<std::string, std::string> keys;  // values with the string escapes undone
  std::vector<std::string> execArgv;        // Exec after unquoting and "%%" -> "%"
  bool ok = false;
};
ReadEntry ReadDesktopEntry(const std::filesystem::path& file);

}  // namespace installtest
