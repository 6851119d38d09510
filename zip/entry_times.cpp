#include "zip/entry_times.h"

#include <cstdlib>
#include <string_view>

#include "zip/byte_cursor.h"
#include "zip/zip_format.h"

namespace zip {

FileTime UnixSecondsToFileTime(std::int64_t seconds) {
  const std::int64_t ticks = seconds * static_cast<std::int64_t>(kFileTimeTicksPerSecond) +
                             static_cast<std::int64_t>(kUnixEpochFileTime);
  return ticks < 0 ? 0 : static_cast<FileTime>(ticks);
}

struct timespec FileTimeToTimespec(FileTime time) {
  const std::int64_t sinceEpoch = static_cast<std::int64_t>(time) - static_cast<std::int64_t>(kUnixEpochFileTime);
  const std::int64_t perSecond = static_cast<std::int64_t>(kFileTimeTicksPerSecond);
  std::int64_t seconds = sinceEpoch / perSecond;
  std::int64_t rest = sinceEpoch % perSecond;
  if (rest < 0) {
    rest += perSecond;
    --seconds;
  }
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

FileTime DosTimeToFileTime(std::uint16_t dosDate, std::uint16_t dosTime) {
  struct tm local {};
  local.tm_year = 80 + (dosDate >> 9);
  local.tm_mon = ((dosDate >> 5) & 15) - 1;
  local.tm_mday = dosDate & 31;
  local.tm_hour = dosTime >> 11;
  local.tm_min = (dosTime >> 5) & 63;
  local.tm_sec = (dosTime & 31) * 2;
  local.tm_isdst = -1;  // let the zone rules of that date decide
  return UnixSecondsToFileTime(static_cast<std::int64_t>(::mktime(&local)));
}

FileTime DosTimeMemo::Convert(std::uint16_t dosDate, std::uint16_t dosTime) {
  const char* zone = std::getenv("TZ");
  const std::string_view currentZone = zone != nullptr ? zone : "\n";  // never a TZ value: unset
  if (valid_ && dosDate == dosDate_ && dosTime == dosTime_ && currentZone == zone_) return result_;
  result_ = DosTimeToFileTime(dosDate, dosTime);
  dosDate_ = dosDate;
  dosTime_ = dosTime;
  zone_.assign(currentZone);
  valid_ = true;
  return result_;
}

EntryTimes ReadEntryTimes(std::uint16_t dosDate, std::uint16_t dosTime, std::span<const std::uint8_t> localExtra,
                          DosTimeMemo& memo) {
  EntryTimes times;
  times.access = times.creation = times.write = memo.Convert(dosDate, dosTime);
  if (localExtra.size() < 5) return times;

  ByteCursor c(localExtra);
  while (c.remaining() >= 4) {
    const std::uint16_t id = c.U16();
    const std::uint16_t length = c.U16();
    auto data = c.Sub(length);
    if (!c.ok()) break;
    if (id != zipformat::kExtraExtendedTimestamp) continue;
    // Each time present by its flag follows in this order; a block shorter than its flags claim
    // (central copies carry only the modification time) simply ends the list.
    ByteCursor d(data);
    auto flagByte = d.Sub(1);
    const std::uint8_t flags = flagByte.empty() ? 0 : flagByte[0];
    auto next = [&](FileTime& target) {
      const std::uint32_t seconds = d.U32();
      if (d.ok()) target = UnixSecondsToFileTime(seconds);
    };
    if (flags & 1) next(times.write);
    if (flags & 2) next(times.access);
    if (flags & 4) next(times.creation);
    break;
  }
  return times;
}

}  // namespace zip
