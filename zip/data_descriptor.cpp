#include "zip/data_descriptor.h"

#include "zip/byte_cursor.h"
#include "zip/zip_format.h"

namespace zip {

bool DataDescriptorAgrees(std::span<const std::uint8_t> bytes, std::uint32_t crc32, std::uint64_t compressedSize,
                          std::uint64_t uncompressedSize) {
  for (const bool withSignature : {true, false}) {
    for (const bool wide : {false, true}) {
      ByteCursor c(bytes);
      // A CRC-32 that happens to equal the signature is read both ways.
      if (withSignature && c.U32() != zipformat::kDataDescriptorSignature) continue;
      const std::uint32_t crc = c.U32();
      const std::uint64_t compressed = wide ? c.U64() : c.U32();
      const std::uint64_t uncompressed = wide ? c.U64() : c.U32();
      if (c.ok() && crc == crc32 && compressed == compressedSize && uncompressed == uncompressedSize) return true;
    }
  }
  return false;
}

}  // namespace zip
