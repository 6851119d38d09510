/*
 * Parses one local header out of a source that may still be growing and opens the data it
 * delimits. Lengths are compared with the bytes the source holds before they are read, so a short
 * source gives kMoreData and the same offset can be tried again later. The offset, sizes and
 * CRC-32 gathered here are what OpenLocalEntry hands to the stream.
 */
#include "zip/local_entry.h"

#include <span>
#include <utility>
#include <vector>

#include "zip/byte_cursor.h"
#include "zip/zip_format.h"

namespace zip {

using namespace zipformat;

ZipResult ReadLocalEntry(const ByteSource& source, std::uint64_t offset, LocalEntry& entry) {
  // The offset is compared first because the subtraction is unsigned: an offset past the end would
  // wrap to a huge count and pass the length tests.
  if (offset > source.size() || source.size() - offset < 4) return ZipResult::kMoreData;
  std::uint8_t fixed[kLocalHeaderLength];
  if (source.size() - offset < kLocalHeaderLength) {
    // Enough for the signature only: whether a header starts here is known already.
    if (!source.Read(offset, fixed, 4)) return ZipResult::kReadFailed;
    ByteCursor signature(std::span<const std::uint8_t>(fixed, 4));
    return signature.U32() == kLocalHeaderSignature ? ZipResult::kMoreData : ZipResult::kNotFound;
  }
  if (!source.Read(offset, fixed, kLocalHeaderLength)) return ZipResult::kReadFailed;
  ByteCursor c{std::span<const std::uint8_t>(fixed)};
  if (c.U32() != kLocalHeaderSignature) return ZipResult::kNotFound;
  c.Skip(2);  // version needed
  const std::uint16_t flags = c.U16();
  const std::uint16_t method = c.U16();
  const std::uint16_t dosTime = c.U16();
  const std::uint16_t dosDate = c.U16();
  const std::uint32_t crc = c.U32();
  std::uint64_t compressed = c.U32();
  std::uint64_t uncompressed = c.U32();
  const std::uint16_t nameLength = c.U16();
  const std::uint16_t extraLength = c.U16();
  // Decided from the fixed part, so an entry of this kind is refused without waiting for its name
  // and extra fields.
  if ((flags & (kFlagDataDescriptor | kFlagEncrypted | kFlagStrongEncryption)) != 0 ||
      (method != kMethodStored && method != kMethodDeflated)) {
    return ZipResult::kBadArgument;
  }
  // A name of 8 bytes and 20 bytes of extra fields give 30 + 8 + 20 = 58, so the data starts at
  // offset + 58.
  const std::uint64_t headerLength = kLocalHeaderLength + nameLength + extraLength;
  if (source.size() - offset < headerLength) return ZipResult::kMoreData;
  std::vector<std::uint8_t> variable(nameLength + extraLength);
  if (!source.Read(offset + kLocalHeaderLength, variable.data(), variable.size())) return ZipResult::kReadFailed;
  entry.storedName.assign(reinterpret_cast<const char*>(variable.data()), nameLength);
  if (compressed == 0xFFFFFFFFu || uncompressed == 0xFFFFFFFFu) {
    // ZIP64: a local header's ZIP64 field holds both sizes, uncompressed first.
    ByteCursor extra(std::span<const std::uint8_t>(variable).subspan(nameLength));
    bool found = false;
    while (extra.ok() && extra.remaining() >= 4) {
      const std::uint16_t id = extra.U16();
      const std::uint16_t size = extra.U16();
      std::span<const std::uint8_t> field = extra.Sub(size);
      // A cursor that is no longer ok goes back to the loop condition, which ends the search with
      // `found` still false.
      if (!extra.ok() || id != kExtraZip64) continue;
      ByteCursor sizes(field);
      uncompressed = sizes.U64();
      compressed = sizes.U64();
      found = sizes.ok();
      break;
    }
    if (!found) return ZipResult::kBadArgument;
  }
  entry.headerOffset = offset;
  entry.data = EntryData{};
  entry.data.offset = offset + headerLength;
  entry.data.compressedSize = compressed;
  entry.data.uncompressedSize = uncompressed;
  entry.data.crc32 = crc;
  entry.data.method = method;
  entry.data.flags = flags;
  entry.data.dosTime = dosTime;
  entry.dosDate = dosDate;
  entry.extra.assign(variable.begin() + nameLength, variable.end());
  // A wrapped sum would make `end` small enough to pass the size test in OpenLocalEntry.
  if (compressed > UINT64_MAX - entry.data.offset) return ZipResult::kBadArgument;
  entry.end = entry.data.offset + compressed;
  return ZipResult::kOk;
}

ZipResult OpenLocalEntry(std::shared_ptr<const ByteSource> source, const LocalEntry& entry, EntryStream& stream) {
  // A kOk from ReadLocalEntry covers the header alone; the data may not have arrived yet.
  if (!source || entry.end > source->size()) return ZipResult::kReadFailed;
  return stream.Open(std::move(source), entry.data, {});
}

}  // namespace zip
