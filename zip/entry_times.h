#pragma once

#include <time.h>

#include <cstdint>
#include <span>
#include <string>

#include "zip/zip_entry.h"

namespace zip {

struct EntryTimes {
  FileTime access = 0;
  FileTime creation = 0;
  FileTime write = 0;
};

// The MS-DOS date and time of a local header, read as local time and converted to UTC.
FileTime DosTimeToFileTime(std::uint16_t dosDate, std::uint16_t dosTime);

// The last conversion of DosTimeToFileTime, for the next entry: the entries of a package mostly
// share their times, and each conversion has the C library look at the time-zone file again. A
// change of the TZ variable forgets it.
class DosTimeMemo {
 public:
  FileTime Convert(std::uint16_t dosDate, std::uint16_t dosTime);

 private:
  bool valid_ = false;
  std::uint16_t dosDate_ = 0;
  std::uint16_t dosTime_ = 0;
  std::string zone_;
  FileTime result_ = 0;
};

// All three times from the DOS date and time, then replaced by the first "UT" (extended
// timestamp) block of the local header's extra field, where it has them.
EntryTimes ReadEntryTimes(std::uint16_t dosDate, std::uint16_t dosTime, std::span<const std::uint8_t> localExtra,
                          DosTimeMemo& memo);

FileTime UnixSecondsToFileTime(std::int64_t seconds);
struct timespec FileTimeToTimespec(FileTime time);

}  // namespace zip
