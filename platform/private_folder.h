#pragma once

#include <sys/types.h>

#include <filesystem>

namespace platform {

// Creates `dir` and every missing folder above it with `mode` (0700 unless told); folders that
// already exist are left as they are. True when `dir` is a folder afterwards.
bool CreateFolders(const std::filesystem::path& dir, mode_t mode = 0700);

// Makes sure `dir` is a folder only its owner can reach: created 0700 when missing; refused when
// it is a symbolic link or belongs to another user; group and other bits are removed when set.
bool EnsurePrivateFolder(const std::filesystem::path& dir);

}  // namespace platform
