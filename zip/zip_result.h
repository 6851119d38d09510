#pragma once

#include <cstdint>

namespace zip {

// Outcome of a ZipArchive operation. Callers that only care about success compare with kOk;
// the values are stable because they are what the installer has always reported.
enum class ZipResult : std::uint32_t {
  kOk = 0x0,
  kCannotOpen = 0x200,        // the archive or the output file cannot be opened or created
  kWriteFailed = 0x400,       // writing the output file failed
  kNotFound = 0x500,          // no entry with that name
  kMoreData = 0x600,          // the memory buffer is full and more data remains
  kBadLocalHeader = 0x700,    // the local header is missing or disagrees with the central directory
  kReadFailed = 0x800,        // reading or positioning within the archive failed
  kPassword = 0x1000,         // wrong or missing password for an encrypted entry
  kBadArgument = 0x10000,     // no archive, or an index below -1 or not below the entry count
  kBadData = 0x5000000,       // the compressed data cannot be inflated (or uses an unknown method)
  kDataMismatch = 0x6000000,  // the data fails its CRC-32 or does not have its declared size, or its
                              // data descriptor states other values than the central directory
  kNameTooLong = 0x7000000,   // the stored name is longer than an entry name can be
};

}  // namespace zip
