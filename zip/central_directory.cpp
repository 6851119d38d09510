#include "zip/central_directory.h"

#include <algorithm>
#include <climits>
#include <span>

#include <libdeflate.h>

#include "zip/byte_cursor.h"
#include "zip/zip_format.h"

namespace zip {
namespace {

using namespace zipformat;

constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint16_t kSaturated16 = 0xFFFF;

// Reads `n` bytes at `offset`, in place for memory sources, into `buffer` otherwise.
std::span<const std::uint8_t> Fetch(const ByteSource& source, std::uint64_t offset, std::size_t n,
                                    std::vector<std::uint8_t>& buffer) {
  if (const std::uint8_t* view = source.View(offset, n)) return {view, n};
  buffer.resize(n);
  if (!source.Read(offset, buffer.data(), n)) return {};
  return buffer;
}

struct EndRecord {
  std::uint64_t position = 0;     // where the central directory ends at the latest
  std::uint64_t entryCount = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;
};

std::optional<EndRecord> FindEndRecord(const ByteSource& source) {
  const std::uint64_t size = source.size();
  if (size - source.origin() < kEndOfCentralLength) return std::nullopt;
  const std::size_t tailLength =
      static_cast<std::size_t>(std::min<std::uint64_t>(size - source.origin(), kEndOfCentralSearch));
  const std::uint64_t tailStart = size - tailLength;
  std::vector<std::uint8_t> buffer;
  auto tail = Fetch(source, tailStart, tailLength, buffer);
  if (tail.size() != tailLength) return std::nullopt;

  // Search backwards: the last end record is the archive's, whatever it holds (see the header).
  for (std::size_t pos = tailLength - kEndOfCentralLength + 1; pos-- > 0;) {
    ByteCursor c(tail.subspan(pos));
    if (c.U32() != kEndOfCentralSignature) continue;
    const std::uint16_t thisDisk = c.U16();
    const std::uint16_t directoryDisk = c.U16();
    c.Skip(2);  // entries on this disk
    EndRecord end;
    end.entryCount = c.U16();
    end.directorySize = c.U32();
    end.directoryOffset = c.U32();
    c.Skip(2);  // comment length: the comment may run past the end of the file (see the header)
    if (!c.ok()) continue;
    end.position = tailStart + pos;

    // A ZIP64 locator right before the end record replaces the narrow values.
    if (end.position >= kZip64LocatorLength) {
      std::uint8_t locator[kZip64LocatorLength];
      if (source.Read(end.position - kZip64LocatorLength, locator, sizeof locator)) {
        ByteCursor lc({locator, sizeof locator});
        if (lc.U32() == kZip64LocatorSignature) {
          lc.Skip(4);  // disk of the ZIP64 end record
          const std::uint64_t recordOffset = lc.U64();
          std::uint8_t record[kZip64EndLength];
          if (recordOffset > end.position || !source.Read(recordOffset, record, sizeof record)) return std::nullopt;
          ByteCursor rc({record, sizeof record});
          if (rc.U32() != kZip64EndSignature) return std::nullopt;
          rc.Skip(8 + 2 + 2);  // record size, versions
          const std::uint32_t disk64 = rc.U32();
          const std::uint32_t directoryDisk64 = rc.U32();
          rc.Skip(8);  // entries on this disk
          end.entryCount = rc.U64();
          end.directorySize = rc.U64();
          end.directoryOffset = rc.U64();
          if (disk64 != 0 || directoryDisk64 != 0) return std::nullopt;
          end.position = recordOffset;
          return end;
        }
      }
    }
    // Without a locator, saturated values are what they say: Python's zipfile, for one, writes an
    // archive of exactly 65,535 entries that way.
    if (thisDisk != 0 || directoryDisk != 0) return std::nullopt;  // split archives are not read
    return end;
  }
  return std::nullopt;
}

// Replaces the saturated 32-bit values of a central header by those of its ZIP64 extra field,
// in the order the format fixes: uncompressed size, compressed size, local header offset. Without
// such a field the values are plain 32-bit values (a writer that knows no ZIP64 stores a size of
// exactly 0xFFFFFFFF so); a field too short for the values it must replace is refused.
bool ApplyZip64Extra(std::span<const std::uint8_t> extra, bool wantUncompressed, bool wantCompressed,
                     bool wantOffset, CentralRecord& record) {
  ByteCursor c(extra);
  while (c.remaining() >= 4) {
    const std::uint16_t id = c.U16();
    const std::uint16_t length = c.U16();
    auto data = c.Sub(length);
    if (!c.ok()) return false;
    if (id != kExtraZip64) continue;
    ByteCursor d(data);
    if (wantUncompressed) record.uncompressedSize = d.U64();
    if (wantCompressed) record.compressedSize = d.U64();
    if (wantOffset) record.localHeaderOffset = d.U64();
    return d.ok();
  }
  return c.ok();
}

// The UTF-8 name of an Info-ZIP Unicode Path block (version 1, CRC-32 of the stored name, the
// name): only when the check value matches the stored name, so a name changed after the block
// was written (by a tool that knew nothing of it) keeps its stored form.
std::span<const std::uint8_t> UnicodePathName(std::span<const std::uint8_t> extra, std::span<const std::uint8_t> stored) {
  ByteCursor c(extra);
  while (c.remaining() >= 4) {
    const std::uint16_t id = c.U16();
    const std::uint16_t length = c.U16();
    auto data = c.Sub(length);
    if (!c.ok()) return {};
    if (id != kExtraUnicodePath) continue;
    ByteCursor d(data);
    const auto version = d.Sub(1);
    const std::uint32_t check = d.U32();
    if (!d.ok() || version[0] != 1 || d.remaining() == 0 || d.remaining() > kSaturated16) return {};
    if (check != libdeflate_crc32(0, stored.data(), stored.size())) return {};
    return d.Sub(d.remaining());
  }
  return {};
}

}  // namespace

std::optional<CentralDirectory> ReadCentralDirectory(const ByteSource& source) {
  auto end = FindEndRecord(source);
  if (!end) return std::nullopt;
  if (end->directoryOffset > end->position || end->directorySize > end->position - end->directoryOffset) {
    return std::nullopt;
  }
  if (end->entryCount > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;

  // Bytes in front of the archive (a self-extractor stub, say) shift every stored offset; the
  // directory then ends right where the end record starts rather than where it says.
  std::uint64_t base = 0;
  std::uint8_t signature[4];
  auto isCentralHeader = [&](std::uint64_t offset) {
    return source.Read(offset, signature, 4) && ByteCursor({signature, 4}).U32() == kCentralHeaderSignature;
  };
  if (end->entryCount > 0 && !isCentralHeader(end->directoryOffset)) {
    const std::uint64_t shifted = end->position - end->directorySize;
    if (shifted <= end->directoryOffset || !isCentralHeader(shifted)) return std::nullopt;
    base = shifted - end->directoryOffset;
  }

  std::vector<std::uint8_t> buffer;
  const std::size_t directorySize = static_cast<std::size_t>(end->directorySize);
  auto bytes = Fetch(source, end->directoryOffset + base, directorySize, buffer);
  if (bytes.size() != directorySize) return std::nullopt;

  CentralDirectory directory;
  // Never trust the stored count for an allocation: each header takes at least 46 bytes.
  directory.records.reserve(std::min<std::uint64_t>(end->entryCount, directorySize / kCentralHeaderLength));
  ByteCursor c(bytes);
  for (std::uint64_t i = 0; i < end->entryCount; ++i) {
    if (c.U32() != kCentralHeaderSignature) return std::nullopt;
    CentralRecord r;
    r.versionMadeBy = c.U16();
    c.Skip(2);  // version needed
    r.flags = c.U16();
    r.method = c.U16();
    r.dosTime = c.U16();
    r.dosDate = c.U16();
    r.crc32 = c.U32();
    const std::uint32_t compressed = c.U32();
    const std::uint32_t uncompressed = c.U32();
    r.nameLength = c.U16();
    const std::uint16_t extraLength = c.U16();
    const std::uint16_t commentLength = c.U16();
    c.Skip(2 + 2);  // disk number, internal attributes
    r.externalAttributes = c.U32();
    const std::uint32_t offset = c.U32();
    auto name = c.Sub(r.nameLength);
    auto extra = c.Sub(extraLength);
    c.Skip(commentLength);
    if (!c.ok()) return std::nullopt;

    r.compressedSize = compressed;
    r.uncompressedSize = uncompressed;
    r.localHeaderOffset = offset;
    const bool wantUncompressed = uncompressed == kSaturated32;
    const bool wantCompressed = compressed == kSaturated32;
    const bool wantOffset = offset == kSaturated32;
    if ((wantUncompressed || wantCompressed || wantOffset) &&
        !ApplyZip64Extra(extra, wantUncompressed, wantCompressed, wantOffset, r)) {
      return std::nullopt;
    }
    r.localHeaderOffset += base;
    if (r.localHeaderOffset >= source.size()) return std::nullopt;

    r.nameOffset = directory.names.size();
    directory.names.append(reinterpret_cast<const char*>(name.data()), name.size());
    if (auto unicode = UnicodePathName(extra, name); !unicode.empty()) {
      r.unicodeNameOffset = directory.names.size();
      r.unicodeNameLength = static_cast<std::uint16_t>(unicode.size());
      directory.names.append(reinterpret_cast<const char*>(unicode.data()), unicode.size());
    }
    r.extraOffset = directory.extras.size();
    r.extraLength = extraLength;
    directory.extras.append(reinterpret_cast<const char*>(extra.data()), extra.size());
    directory.records.push_back(r);
  }
  return directory;
}

}  // namespace zip
