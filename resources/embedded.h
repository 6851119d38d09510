#pragma once

// The data linked into the installer at build time: the skin archive (a ZIP of
// themes/default/...), the licence agreement (UTF-8, CRLF line breaks, no byte-order mark) and the
// two 256x256 PNG icons. Each span is valid for the life of the process and never empty.

#include <cstdint>
#include <span>

namespace resources {

std::span<const std::uint8_t> SkinArchive();
std::span<const std::uint8_t> LicenceText();
// The icon of the installer's program file.
std::span<const std::uint8_t> ProgramIcon();
// The icon set on the main window, as large and as small icon.
std::span<const std::uint8_t> WindowIcon();

}  // namespace resources
