#pragma once

#include <sys/types.h>

#include <cstdint>

namespace zip {

// ZipEntry attribute bits from the host system (high byte of "version made by") and the external
// attributes: MS-DOS style hosts (0, 7, 11, 14) give them in the low byte; every other host keeps
// a Unix mode in the high 16 bits, read for "directory" (bit 30) and "read-only" (bit 23 clear).
std::uint32_t EntryAttributes(std::uint16_t versionMadeBy, std::uint32_t externalAttributes);

// Whether the entry was made on a Unix-style host and holds a symbolic link.
bool IsSymbolicLinkEntry(std::uint16_t versionMadeBy, std::uint32_t externalAttributes);

// The permission bits to create an extracted file or folder with. Unix-made entries keep their
// own bits, but never more than 0755: no set-id, no sticky bit, nobody but the owner may write.
// Other entries get 0644 (folders 0755). Read-only clears every write bit. Folders always let
// their owner in, or nothing could be extracted into them.
mode_t EntryFileMode(std::uint16_t versionMadeBy, std::uint32_t externalAttributes, bool isFolder);

}  // namespace zip
