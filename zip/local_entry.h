#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zip/byte_source.h"
#include "zip/entry_stream.h"
#include "zip/zip_result.h"

namespace zip {

// One entry as its local header alone describes it: what can be known of an archive that is
// still arriving, before its central directory is there. Nothing read this way is trusted on its
// own; whoever uses it compares it with the central directory once the archive is whole.
struct LocalEntry {
  std::uint64_t headerOffset = 0;
  std::string storedName;
  EntryData data;         // sizes, CRC-32, method and flags as the local header gives them
  std::uint64_t end = 0;  // the first byte after the entry's data
  std::uint16_t dosDate = 0;           // the local header's MS-DOS date (its time is in `data`)
  std::vector<std::uint8_t> extra;     // the local header's extra fields
};

// Reads the local header at `offset` of `source` (only the bytes the source holds count).
//   kOk: `entry` describes it, and its data can be delimited by the header alone.
//   kMoreData: a local header may start there but is not all in the source yet.
//   kNotFound: no local header starts there (the central directory does, or something else).
//   kBadArgument: the entry cannot be delimited or read without the central directory: a data
//     descriptor follows its data (the header does not hold the sizes), it is encrypted, or its
//     method is neither stored nor deflated.
ZipResult ReadLocalEntry(const ByteSource& source, std::uint64_t offset, LocalEntry& entry);

// Opens the entry's data as a stream of its verified bytes (its size and CRC-32 as the local
// header declares them); `source` must hold the whole of the data.
ZipResult OpenLocalEntry(std::shared_ptr<const ByteSource> source, const LocalEntry& entry, EntryStream& stream);

}  // namespace zip
