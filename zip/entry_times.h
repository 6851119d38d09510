#pragma once

#include <time.h>

#include <cstdint>
#include <span>

#include "zip/zip_entry.h"

namespace zip {

struct EntryTimes {
  FileTime access = 0;
  FileTime creation = 0;
  FileTime write = 0;
};

// The MS-DOS date and time of a local header, read as local time and converted to UTC.
FileTime DosTimeToFileTime(std::uint16_t dosDate, std::uint16_t dosTime);

// All three times from the DOS date and time, then replaced by the first "UT" (extended
// timestamp) block of the local header's extra field, where it has them.
EntryTimes ReadEntryTimes(std::uint16_t dosDate, std::uint16_t dosTime, std::span<const std::uint8_t> localExtra);

FileTime UnixSecondsToFileTime(std::int64_t seconds);
struct timespec FileTimeToTimespec(FileTime time);

}  // namespace zip
