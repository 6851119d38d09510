#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zip/byte_source.h"
#include "zip/central_directory.h"
#include "zip/entry_stream.h"
#include "zip/entry_times.h"
#include "zip/zip_entry.h"
#include "zip/zip_result.h"

namespace zip {

// What GetEntry reports about an entry, plus what extraction needs to write it.
struct LoadedEntry {
  ZipEntry entry;
  EntryData data;
  bool isFolder = false;
  mode_t mode = 0;
};

enum class EntryDetail {
  kWhole,     // everything, for writing the entry out
  kDataOnly,  // only `data` and `isFolder`: no name made safe, no times (which read the time zone)
};

// Whether the central record describes a folder: by its attributes, or a name that ends in a
// separator.
bool IsFolderRecord(const CentralDirectory& directory, const CentralRecord& record);

// Reads entry `index`'s local header and joins it with its central record. `scratch` holds the
// header when the source is a file; reusing it spares an allocation per entry. `memo` converts
// the times (kWhole only). kNameTooLong, kBadLocalHeader (a local header that disagrees with the
// central one) or kReadFailed otherwise.
ZipResult LoadEntry(const ByteSource& source, const CentralDirectory& directory, std::size_t index,
                    LoadedEntry& loaded, std::vector<std::uint8_t>& scratch, EntryDetail detail,
                    DosTimeMemo* memo = nullptr);

}  // namespace zip
