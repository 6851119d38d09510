#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zip/byte_source.h"

namespace zip {

// What the central directory says about one entry, offsets already made absolute.
struct CentralRecord {
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t localHeaderOffset = 0;
  std::size_t nameOffset = 0;  // into CentralDirectory::names
  // The Info-ZIP Unicode Path (0x7075) of the entry, also in CentralDirectory::names; length 0
  // when the entry has none, or one whose check value does not match the stored name.
  std::size_t unicodeNameOffset = 0;
  std::uint16_t unicodeNameLength = 0;
  // The central header's extra field, in CentralDirectory::extras (its times are read from it).
  std::size_t extraOffset = 0;
  std::uint16_t extraLength = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t externalAttributes = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t versionMadeBy = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
};

// The whole central directory, read once when an archive is opened so that no later operation
// has to go back to it.
struct CentralDirectory {
  std::vector<CentralRecord> records;
  std::string names;  // every stored name, back to back
  std::string extras;  // every central extra field, back to back

  // The name as stored in the header: what the local header must repeat, what FindEntry compares.
  std::string_view Name(const CentralRecord& record) const {
    return std::string_view(names).substr(record.nameOffset, record.nameLength);
  }
  // The name the entry is extracted under: its Unicode Path when it has a valid one (archivers
  // that store a code-page name put the true UTF-8 name there), else the stored name.
  std::string_view PathName(const CentralRecord& record) const {
    if (record.unicodeNameLength == 0) return Name(record);
    return std::string_view(names).substr(record.unicodeNameOffset, record.unicodeNameLength);
  }
  std::span<const std::uint8_t> Extra(const CentralRecord& record) const {
    return {reinterpret_cast<const std::uint8_t*>(extras.data()) + record.extraOffset, record.extraLength};
  }
};

// Finds the end record (ZIP64 included) and reads every central header, sizes and offsets 64-bit
// wide. Nothing when the bytes are not a single-volume ZIP archive or when a record points outside
// the source.
//
// An archive is read one way only, the way the common readers (Info-ZIP unzip, libarchive's
// bsdtar, Python's zipfile) read it: the end record is the last one in the file, even when its
// comment claims more bytes than follow it (the comment is simply cut at the end of the file).
// When that record does not describe a directory, the archive is refused; an end record further
// back is never used, since it would describe another archive than the one those readers see.
// A 32-bit value that is all ones (0xFFFFFFFF, or a count of 0xFFFF) stands for a ZIP64 value
// only where a ZIP64 record or field is there to give it; without one it is that value.
std::optional<CentralDirectory> ReadCentralDirectory(const ByteSource& source);

}  // namespace zip
