#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crypto/blake2b.h"

namespace install {

// The record of what an installation put into its folder, beside "main.ini": every entry of the
// package it installed, by the name it was extracted under, and for each file what it looked like
// right after the installation (size, modification and change times, inode) with the hash of its
// content when the installer knew it. An upgrade removes only what this record lists, and spares
// hashing a file whose size, times and inode are still those recorded (any write, rename or
// change of times or mode moves the change time, which no program can set back).
inline constexpr const char* kInstalledFilesName = "install-manifest.txt";

struct InstalledFile {
  std::string name;  // relative to the install folder; a folder's ends in its separator
  bool folder = false;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  std::uint64_t inode = 0;
  std::optional<crypto::Blake2b512Digest> contentHash;

  // True when the file at `path` is still exactly as recorded.
  bool Unchanged(const std::filesystem::path& path) const;
};

struct InstalledFiles {
  std::vector<InstalledFile> files;
};

// The record in `installDir` (ending in "/"); none when there is none or it cannot be read
// whole. Names that could leave the folder ("..", an absolute path, an empty part) are dropped.
std::optional<InstalledFiles> ReadInstalledFiles(const std::string& installDir);

// Writes the record for `entries` (names, folder flags and hashes; the rest is taken from the
// files as they are now), atomically. False when it cannot be written.
bool WriteInstalledFiles(const std::string& installDir, const InstalledFiles& entries);

}  // namespace install
