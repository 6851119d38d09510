#pragma once

#include <cstdint>
#include <string>

namespace zip {

// 100-nanosecond intervals since 1601-01-01 UTC: the unit every entry time is kept in.
using FileTime = std::uint64_t;
inline constexpr FileTime kUnixEpochFileTime = 116444736000000000ULL;
inline constexpr FileTime kFileTimeTicksPerSecond = 10000000ULL;

// Attribute bits of ZipEntry::attributes.
inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrHidden = 0x2;
inline constexpr std::uint32_t kAttrSystem = 0x4;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;

// An entry name holds at most this many characters (code points); the field had room for 260
// with its terminator.
inline constexpr std::size_t kMaxEntryNameChars = 259;
// Stored names this long or longer are not read at all.
inline constexpr std::size_t kMaxStoredNameBytes = 259;

// One entry as ZipArchive::GetEntry describes it. For the count request (index -1) only `index`
// is set, to the number of entries.
struct ZipEntry {
  std::int32_t index = 0;
  // UTF-8; made safe to append to a folder (no drive, no leading separator, no climbing "..");
  // separators "/" or "\" as stored.
  std::string name;
  std::uint32_t attributes = 0;
  FileTime accessTime = 0;
  FileTime creationTime = 0;
  FileTime writeTime = 0;
  // At most INT32_MAX: a larger entry shows that value (ZipArchive::GetEntryInfo has its size).
  std::int32_t compressedSize = 0;
  std::int32_t uncompressedSize = 0;
};

// What the central directory alone says about an entry (ZipArchive::GetEntryInfo): the 64-bit
// sizes that extraction works with, whatever ZipEntry can hold, and the name as stored.
struct ZipEntryInfo {
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::string storedName;
  bool isFolder = false;
  // The permission bits to create the entry's file or folder with (see EntryFileMode).
  std::uint32_t mode = 0;
  // Where its local header is, and what its data must turn out to be.
  std::uint64_t localHeaderOffset = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
};

}  // namespace zip
