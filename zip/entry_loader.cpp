#include "zip/entry_loader.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include "zip/byte_cursor.h"
#include "zip/entry_attributes.h"
#include "zip/entry_name.h"
#include "zip/entry_times.h"
#include "zip/zip_format.h"

namespace zip {
namespace {

// Local headers are read with this much room for their extra field, so that one read nearly
// always covers the whole header.
constexpr std::size_t kLocalExtraGuess = 256;

std::int32_t ClampedSize(std::uint64_t size) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(size, static_cast<std::uint64_t>(INT32_MAX)));
}

}  // namespace

bool IsFolderRecord(const CentralDirectory& directory, const CentralRecord& record) {
  return (EntryAttributes(record.versionMadeBy, record.externalAttributes) & kAttrDirectory) != 0 ||
         EndsInSeparator(directory.Name(record)) || EndsInSeparator(directory.PathName(record));
}

ZipResult LoadEntry(const ByteSource& source, const CentralDirectory& directory, std::size_t index,
                    LoadedEntry& loaded, std::vector<std::uint8_t>& scratch, EntryDetail detail,
                    DosTimeMemo* memo) {
  using namespace zipformat;
  const CentralRecord& record = directory.records[index];
  const std::string_view storedName = directory.Name(record);
  std::optional<std::string> name;
  if (detail == EntryDetail::kWhole) {
    name = MakeEntryName(directory.PathName(record));
    if (!name) return ZipResult::kNameTooLong;
  }

  // The fixed header, the name and (usually) the whole extra field in one read.
  const std::uint64_t offset = record.localHeaderOffset;
  const std::uint64_t available = source.size() - offset;
  std::size_t want = static_cast<std::size_t>(
      std::min<std::uint64_t>(available, kLocalHeaderLength + record.nameLength + kLocalExtraGuess));
  if (want < kLocalHeaderLength) return ZipResult::kReadFailed;
  std::span<const std::uint8_t> header;
  if (const std::uint8_t* view = source.View(offset, want)) {
    header = {view, want};
  } else {
    scratch.resize(want);
    if (!source.Read(offset, scratch.data(), want)) return ZipResult::kReadFailed;
    header = scratch;
  }
  ByteCursor c(header);
  if (c.U32() != kLocalHeaderSignature) return ZipResult::kBadLocalHeader;
  c.Skip(2);  // version needed
  const std::uint16_t flags = c.U16();
  const std::uint16_t method = c.U16();
  const std::uint16_t dosTime = c.U16();
  const std::uint16_t dosDate = c.U16();
  c.Skip(12);  // CRC-32 and sizes: the central directory's are the ones that count
  const std::uint16_t nameLength = c.U16();
  const std::uint16_t extraLength = c.U16();
  const std::size_t headerLength = kLocalHeaderLength + nameLength + extraLength;
  if (headerLength > available) return ZipResult::kReadFailed;
  if (headerLength > header.size()) {
    if (const std::uint8_t* view = source.View(offset, headerLength)) {
      header = {view, headerLength};
    } else {
      scratch.resize(headerLength);
      if (!source.Read(offset, scratch.data(), headerLength)) return ZipResult::kReadFailed;
      header = scratch;
    }
  }
  auto localName = header.subspan(kLocalHeaderLength, nameLength);
  auto localExtra = header.subspan(kLocalHeaderLength + nameLength, extraLength);
  // A local header that names another file or another method is not this entry's: reading on
  // would extract bytes the central directory does not describe.
  if (method != record.method ||
      std::string_view(reinterpret_cast<const char*>(localName.data()), localName.size()) != storedName) {
    return ZipResult::kBadLocalHeader;
  }

  loaded.entry.index = static_cast<std::int32_t>(index);
  loaded.entry.attributes = EntryAttributes(record.versionMadeBy, record.externalAttributes);
  if (detail == EntryDetail::kWhole) {
    DosTimeMemo ownMemo;
    const EntryTimes times =
        ReadEntryTimes(dosDate, dosTime, localExtra, directory.Extra(record), memo != nullptr ? *memo : ownMemo);
    loaded.entry.name = std::move(*name);
    loaded.entry.accessTime = times.access;
    loaded.entry.creationTime = times.creation;
    loaded.entry.writeTime = times.write;
  }
  // The record's sizes are 32-bit: an entry of 2 GiB or more shows the largest value it can hold.
  // Extraction works from `data`, whose sizes are 64-bit.
  loaded.entry.compressedSize = ClampedSize(record.compressedSize);
  loaded.entry.uncompressedSize = ClampedSize(record.uncompressedSize);
  loaded.isFolder = IsFolderRecord(directory, record);
  loaded.mode = EntryFileMode(record.versionMadeBy, record.externalAttributes, loaded.isFolder);
  loaded.data.offset = offset + headerLength;
  loaded.data.compressedSize = record.compressedSize;
  loaded.data.uncompressedSize = record.uncompressedSize;
  loaded.data.crc32 = record.crc32;
  loaded.data.method = record.method;
  loaded.data.flags = static_cast<std::uint16_t>(record.flags | (flags & kFlagEncrypted));
  loaded.data.dosTime = dosTime;
  // The local header says whether a descriptor follows the data: the sizes were not known when
  // it was written.
  loaded.data.hasDescriptor = (flags & kFlagDataDescriptor) != 0;
  return ZipResult::kOk;
}

}  // namespace zip
