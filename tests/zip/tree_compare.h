#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace testzip {

// What a test compares of one path of an extracted tree.
struct PathState {
  char type = '?';  // 'f' file, 'd' folder, 'l' link
  mode_t mode = 0;
  long long mtime = 0;
  long long atime = 0;
  std::string content;

  bool operator==(const PathState&) const = default;
};

// Every path below `root` (relative, "/"-separated). Times are taken before any file is read.
std::map<std::string, PathState> Snapshot(const std::filesystem::path& root);

}  // namespace testzip
