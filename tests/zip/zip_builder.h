#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testzip {

// Unix host (3), "version 3.0"; the mode goes in the high 16 bits of the external attributes.
inline constexpr std::uint16_t kMadeByUnix = (3 << 8) | 30;
inline constexpr std::uint16_t kMadeByDos = (0 << 8) | 20;
inline constexpr std::uint32_t UnixAttributes(std::uint32_t mode) { return mode << 16; }

// One entry of a hand-made archive. Every field that a hostile archive might lie about can be
// set apart from the truth.
struct Entry {
  std::string name;                      // stored bytes, central and local
  std::string data;                      // the uncompressed bytes
  std::uint16_t method = 8;              // 0 stored, 8 deflated (anything else is written as stored bytes)
  std::uint16_t versionMadeBy = kMadeByUnix;
  std::uint32_t externalAttributes = UnixAttributes(0100644);
  std::uint16_t flags = 0;
  std::uint16_t dosDate = (44 << 9) | (3 << 5) | 14;  // 2024-03-14
  std::uint16_t dosTime = (15 << 11) | (9 << 5) | 13; // 15:09:26
  std::string localExtra;
  std::string centralExtra;                          // after the ZIP64 block, if any

  std::optional<std::string> localName;              // a local header that names something else
  std::optional<std::uint16_t> localMethod;
  std::optional<std::uint32_t> crc;                  // a CRC-32 that does not fit the data
  std::optional<std::uint64_t> declaredSize;         // an uncompressed size that is not the data's
  std::optional<std::string> payload;                // the stored bytes as they are, instead of `data` compressed
  // A data descriptor written after the data (see Descriptor); the local header then has flag 8
  // and zero CRC and sizes, as a streaming writer leaves them.
  std::optional<std::string> descriptor;
};

// The archive's bytes. With `zip64`, sizes and offsets go into ZIP64 extra fields and the
// archive ends in ZIP64 records.
std::string Build(const std::vector<Entry>& entries, bool zip64 = false);

// A "UT" extra block with a modification and an access time (seconds since 1970).
std::string UtExtra(std::uint32_t modified, std::uint32_t accessed);

// An extended timestamp block with these flags and the times that follow them (as many as given).
std::string UtFlagsExtra(std::uint8_t flags, const std::vector<std::uint32_t>& times);

// An NTFS block (0x000a): reserved bytes, then attribute 1 with the three FILETIME values.
std::string NtfsExtra(std::uint64_t modified, std::uint64_t accessed, std::uint64_t created);

// The old Info-ZIP Unix block (0x5855): access and modification time, with a user and group id
// as the local copy has them.
std::string InfoZipUnixExtra(std::uint32_t accessed, std::uint32_t modified, bool withIds);

// A data descriptor: the signature or not, then the CRC-32 and the sizes, 32 or 64 bits wide.
std::string Descriptor(std::uint32_t crc, std::uint64_t compressedSize, std::uint64_t uncompressedSize,
                       bool signature, bool wide);

// The CRC-32 and the deflated form of an entry's data, as Build writes them.
std::uint32_t Crc32(const std::string& data);
std::string Payload(const Entry& entry);

std::string RawDeflate(const std::string& data);

// An Info-ZIP Unicode Path extra block (0x7075, version 1) holding `utf8Name`, checked against a
// stored name whose CRC-32 is `nameCrc`.
std::string UnicodePathExtra(const std::string& utf8Name, std::uint32_t nameCrc);

}  // namespace testzip
