#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// The running program's own file (/proc/self/exe); empty when it cannot be found.
std::filesystem::path ExecutablePath();

// The file version an executable carries (see file_version_note.h): the four numbers of its
// 8-byte ".file_version" section, major first. nullopt for anything but a little-endian ELF64
// file with exactly such a section, and for any header that points outside the file.
std::optional<std::array<std::uint16_t, 4>> ReadFileVersion(const std::filesystem::path& exe);

}  // namespace platform
