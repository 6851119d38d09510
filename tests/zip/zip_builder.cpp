/*
 * Builds ZIP archives in memory byte by byte, so tests can create headers that an ordinary packer
 * would not write. The extra-field and descriptor helpers return finished byte strings that a test
 * places in an Entry. Build then writes the local headers with their data, collects the central
 * directory alongside, and appends it and the end records. Optional members of Entry override
 * computed values, so a header can disagree with its data.
 */
#include "tests/zip/zip_builder.h"

#include <zlib.h>

namespace testzip {
namespace {

// Writes the low byte first, as ZIP requires, and drops bits above 16. The id 0x5455 becomes 55
// 54, the letters "UT".
void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string& out, std::uint64_t v) {
  Put32(out, static_cast<std::uint32_t>(v));
  Put32(out, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

// Negative window bits make zlib write a bare deflate stream without its own header and checksum,
// which is the form ZIP stores.
std::string RawDeflate(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete the
  // stream; the string is cut to the real length afterwards.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The checksum comes from the caller, so a test can also pass one that does not match the header's
// name. The block length counts the version byte, the checksum and the name: 14 for a name of 9
// bytes.
std::string UnicodePathExtra(const std::string& utf8Name, std::uint32_t nameCrc) {
  std::string extra;
  Put16(extra, 0x7075);
  Put16(extra, static_cast<std::uint32_t>(1 + 4 + utf8Name.size()));
  extra.push_back(1);
  Put32(extra, nameCrc);
  extra += utf8Name;
  return extra;
}

// Flag bits 1 and 2 announce modification and access time, hence 3, and the length is 1 + 2 * 4 =
// 9.
std::string UtExtra(std::uint32_t modified, std::uint32_t accessed) {
  std::string extra;
  Put16(extra, 0x5455);
  Put16(extra, 9);
  extra.push_back(3);
  Put32(extra, modified);
  Put32(extra, accessed);
  return extra;
}

// The length follows the times given, not the flags, so the two can disagree: flags 7 with one
// time gives a block of 5 bytes that announces three.
std::string UtFlagsExtra(std::uint8_t flags, const std::vector<std::uint32_t>& times) {
  std::string extra;
  Put16(extra, 0x5455);
  Put16(extra, static_cast<std::uint32_t>(1 + 4 * times.size()));
  extra.push_back(static_cast<char>(flags));
  for (const std::uint32_t t : times) Put32(extra, t);
  return extra;
}

// The 32 bytes are 4 reserved, 2 for the attribute tag, 2 for its size and 24 for three 64-bit
// times.
std::string NtfsExtra(std::uint64_t modified, std::uint64_t accessed, std::uint64_t created) {
  std::string extra;
  Put16(extra, 0x000a);
  Put16(extra, 32);
  Put32(extra, 0);
  Put16(extra, 1);
  Put16(extra, 24);
  Put64(extra, modified);
  Put64(extra, accessed);
  Put64(extra, created);
  return extra;
}

// The access time comes first here, unlike in the UT block. The two 16-bit ids account for the
// difference between 12 and 8 bytes.
std::string InfoZipUnixExtra(std::uint32_t accessed, std::uint32_t modified, bool withIds) {
  std::string extra;
  Put16(extra, 0x5855);
  Put16(extra, withIds ? 12 : 8);
  Put32(extra, accessed);
  Put32(extra, modified);
  if (withIds) {
    Put16(extra, 1000);
    Put16(extra, 1000);
  }
  return extra;
}

// Gives 12 bytes in the plain form; the signature adds 4 and wide sizes add 8. The compressed size
// comes first.
std::string Descriptor(std::uint32_t crc, std::uint64_t compressedSize, std::uint64_t uncompressedSize,
                       bool signature, bool wide) {
  std::string out;
  if (signature) Put32(out, 0x08074b50);
  Put32(out, crc);
  if (wide) {
    Put64(out, compressedSize);
    Put64(out, uncompressedSize);
  } else {
    Put32(out, static_cast<std::uint32_t>(compressedSize));
    Put32(out, static_cast<std::uint32_t>(uncompressedSize));
  }
  return out;
}

std::uint32_t Crc32(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A given payload is used untouched. Otherwise only method 8 compresses; other method numbers are
// written with the plain data behind them.
std::string Payload(const Entry& e) { return e.payload ? *e.payload : e.method == 8 ? RawDeflate(e.data) : e.data; }

// Local and central headers are filled separately, so localName, localMethod and localExtra change
// one copy while the central one keeps its own values.
std::string Build(const std::vector<Entry>& entries, bool zip64) {
  std::string archive;
  std::string central;
  for (const Entry& e : entries) {
    const std::string payload = Payload(e);
    const std::uint32_t crc = e.crc ? *e.crc : Crc32(e.data);
    // Bit 3 (value 8) tells readers that checksum and sizes follow the data.
    const std::uint16_t flags = static_cast<std::uint16_t>(e.descriptor ? e.flags | 8 : e.flags);
    const bool streamed = e.descriptor.has_value();
    const std::uint64_t size = e.declaredSize ? *e.declaredSize : e.data.size();
    // Taken before the local header is appended, because the central directory must point at that
    // header's first byte.
    const std::uint64_t offset = archive.size();
    const std::string localName = e.localName ? *e.localName : e.name;

    std::string zip64Extra;
    if (zip64) {
      Put16(zip64Extra, 0x0001);
      Put16(zip64Extra, 24);
      // ZIP64 puts the uncompressed size before the compressed one, the reverse of the 32-bit
      // fields.
      Put64(zip64Extra, size);
      Put64(zip64Extra, payload.size());
      Put64(zip64Extra, offset);
    }

    Put32(archive, 0x04034b50);
    Put16(archive, zip64 ? 45 : 20);
    Put16(archive, flags);
    Put16(archive, e.localMethod ? *e.localMethod : e.method);
    Put16(archive, e.dosTime);
    Put16(archive, e.dosDate);
    // A streamed entry has zeros in its local header, while the central header still gets the real
    // values. With zip64 the size fields hold 0xFFFFFFFF instead, streamed or not.
    Put32(archive, streamed ? 0 : crc);
    Put32(archive, zip64 ? 0xFFFFFFFF : streamed ? 0 : static_cast<std::uint32_t>(payload.size()));
    Put32(archive, zip64 ? 0xFFFFFFFF : streamed ? 0 : static_cast<std::uint32_t>(size));
    std::string fixedLocal = e.localExtra;
    if (zip64) {  // the local ZIP64 block holds the two sizes only
      fixedLocal = std::string();
      Put16(fixedLocal, 0x0001);
      Put16(fixedLocal, 16);
      Put64(fixedLocal, size);
      Put64(fixedLocal, payload.size());
      fixedLocal += e.localExtra;
    }
    Put16(archive, static_cast<std::uint32_t>(localName.size()));
    Put16(archive, static_cast<std::uint32_t>(fixedLocal.size()));
    archive += localName;
    archive += fixedLocal;
    archive += payload;
    if (e.descriptor) archive += *e.descriptor;

    Put32(central, 0x02014b50);
    Put16(central, e.versionMadeBy);
    Put16(central, zip64 ? 45 : 20);
    Put16(central, flags);
    Put16(central, e.method);
    Put16(central, e.dosTime);
    Put16(central, e.dosDate);
    Put32(central, crc);
    Put32(central, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(payload.size()));
    Put32(central, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
    Put16(central, static_cast<std::uint32_t>(e.name.size()));
    // Must equal the bytes of both extra parts appended below, or a reader would look for the next
    // central header in the wrong place.
    Put16(central, static_cast<std::uint32_t>(zip64Extra.size() + e.centralExtra.size()));
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, e.externalAttributes);
    Put32(central, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
    central += e.name;
    central += zip64Extra;
    central += e.centralExtra;
  }
  const std::uint64_t centralOffset = archive.size();
  archive += central;
  if (zip64) {
    const std::uint64_t recordOffset = archive.size();
    Put32(archive, 0x06064b50);
    // The record's size leaves out its signature and this field: 56 - 12 = 44.
    Put64(archive, 44);
    Put16(archive, 45);
    Put16(archive, 45);
    Put32(archive, 0);
    Put32(archive, 0);
    Put64(archive, entries.size());
    Put64(archive, entries.size());
    Put64(archive, central.size());
    Put64(archive, centralOffset);
    // The locator sits directly before the classic end record, where readers look for it, and
    // leads them back to the ZIP64 record.
    Put32(archive, 0x07064b50);
    Put32(archive, 0);
    Put64(archive, recordOffset);
    Put32(archive, 1);
  }
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  // The maximum values here and below send readers to the ZIP64 record for the real count, size
  // and offset.
  Put16(archive, zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  Put16(archive, zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  Put32(archive, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
  Put32(archive, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(centralOffset));
  Put16(archive, 0);
  return archive;
}

}  // namespace testzip
