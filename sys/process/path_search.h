#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sys {

// The first executable regular file called `name` in the folders of $PATH, as the shell would find
// it. A name that holds a "/" is not searched. Relative and empty folders of $PATH are skipped: a
// program started for the installer must not come from whatever the current folder happens to be.
std::optional<std::string> FindOnPath(std::string_view name);

// True when `path` is a regular file (after symbolic links) that the installer may execute.
bool IsExecutableFile(const std::string& path);

}  // namespace sys
