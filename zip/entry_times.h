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

// An entry's times from the extra fields of its local and central headers, in this order of
// preference, each time taken from the first place that holds it:
//   1. the NTFS field (0x000a; 7-Zip, WinRAR and WinZip write it, 7-Zip only in the central
//      header): UTC in 100 ns units, all three times; a zero time is one the packer did not keep;
//   2. the extended timestamp "UT" (0x5455; Info-ZIP, libarchive): UTC seconds, whichever of the
//      three its flags name (central copies usually hold the modification time alone);
//   3. the old Info-ZIP Unix field "UX" (0x5855; macOS and older Info-ZIP): UTC seconds, access
//      and modification;
// the local header's copy of a field before the central header's, and in each header the first
// block of each kind. The MS-DOS date and time are the packer's local time, rounded to two
// seconds, and can only be read as the installer's local time: they give the write time only when
// no field has one. An access or creation time that no field holds is the write time.
EntryTimes ReadEntryTimes(std::uint16_t dosDate, std::uint16_t dosTime, std::span<const std::uint8_t> localExtra,
                          std::span<const std::uint8_t> centralExtra, DosTimeMemo& memo);

FileTime UnixSecondsToFileTime(std::int64_t seconds);
struct timespec FileTimeToTimespec(FileTime time);

}  // namespace zip
