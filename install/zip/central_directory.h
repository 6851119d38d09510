#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/zip/byte_source.h"

namespace install {

// What the central directory says about one entry, offsets already made absolute.
struct CentralRecord {
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t localHeaderOffset = 0;
  std::size_t nameOffset = 0;  // into CentralDirectory::names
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

  std::string_view Name(const CentralRecord& record) const {
    return std::string_view(names).substr(record.nameOffset, record.nameLength);
  }
};

// Finds the end record (ZIP64 included) and reads every central header. Nothing when the bytes
// are not a single-volume ZIP archive, when a record points outside the source, or when an entry
// is 2 GiB or larger (an entry's sizes must fit a ZipEntry).
std::optional<CentralDirectory> ReadCentralDirectory(const ByteSource& source);

}  // namespace install
