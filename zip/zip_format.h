#pragma once

#include <cstdint>

// Record layouts of the PKWARE application note that the reader needs. Lengths are of the fixed
// part of each record; variable fields (names, extra fields, comments) follow it.
namespace zip::zipformat {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t kEndOfCentralSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// Optional in front of a data descriptor; many writers put it there, some do not.
inline constexpr std::uint32_t kDataDescriptorSignature = 0x08074b50;

inline constexpr std::size_t kLocalHeaderLength = 30;
inline constexpr std::size_t kCentralHeaderLength = 46;
inline constexpr std::size_t kEndOfCentralLength = 22;
inline constexpr std::size_t kZip64EndLength = 56;
inline constexpr std::size_t kZip64LocatorLength = 20;
// The end record sits within the last 64 KiB (its comment's maximum) plus its own length.
inline constexpr std::size_t kEndOfCentralSearch = 0xFFFF + kEndOfCentralLength;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;

inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x0040;

inline constexpr std::uint16_t kExtraZip64 = 0x0001;
inline constexpr std::uint16_t kExtraNtfs = 0x000a;               // NTFS times (7-Zip, WinRAR, WinZip)
inline constexpr std::uint16_t kExtraExtendedTimestamp = 0x5455;  // "UT"
inline constexpr std::uint16_t kExtraInfoZipUnix = 0x5855;        // "UX", the old Info-ZIP Unix field
inline constexpr std::uint16_t kExtraUnicodePath = 0x7075;        // Info-ZIP "up"

// Traditional PKWARE encryption puts this many header bytes before the data.
inline constexpr std::size_t kEncryptionHeaderLength = 12;

}  // namespace zip::zipformat
