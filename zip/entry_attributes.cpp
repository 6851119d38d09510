#include "zip/entry_attributes.h"

#include <sys/stat.h>

#include "zip/zip_entry.h"

namespace zip {
namespace {

bool IsDosHost(std::uint16_t versionMadeBy) {
  switch (versionMadeBy >> 8) {
    case 0:   // MS-DOS and FAT file systems
    case 7:   // Macintosh
    case 11:  // NTFS
    case 14:  // VFAT
      return true;
    default:
      return false;
  }
}

}  // namespace

std::uint32_t EntryAttributes(std::uint16_t versionMadeBy, std::uint32_t externalAttributes) {
  if (IsDosHost(versionMadeBy)) {
    return externalAttributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive);
  }
  std::uint32_t attributes = kAttrArchive;
  if (externalAttributes & (1u << 30)) attributes |= kAttrDirectory;
  if (!(externalAttributes & (1u << 23))) attributes |= kAttrReadOnly;
  return attributes;
}

bool IsSymbolicLinkEntry(std::uint16_t versionMadeBy, std::uint32_t externalAttributes) {
  return !IsDosHost(versionMadeBy) && S_ISLNK(static_cast<mode_t>(externalAttributes >> 16));
}

mode_t EntryFileMode(std::uint16_t versionMadeBy, std::uint32_t externalAttributes, bool isFolder) {
  const bool readOnly = EntryAttributes(versionMadeBy, externalAttributes) & kAttrReadOnly;
  const mode_t unixMode = static_cast<mode_t>(externalAttributes >> 16);
  mode_t mode;
  if (!IsDosHost(versionMadeBy) && unixMode != 0 && !S_ISLNK(unixMode)) {
    mode = unixMode & 0755;
  } else {
    // A link's target text is data, not a program.
    mode = isFolder ? 0755 : 0644;
  }
  if (readOnly) mode &= ~static_cast<mode_t>(0222);
  if (isFolder) mode |= 0700;
  return mode;
}

}  // namespace zip
