#include "zip/entry_times.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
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

namespace {

using namespace zipformat;

// The times the extra fields gave so far; a time stays empty until a field holds it, and the
// first field to hold it keeps it.
struct FoundTimes {
  std::optional<FileTime> write;
  std::optional<FileTime> access;
  std::optional<FileTime> creation;
};

void Offer(std::optional<FileTime>& slot, FileTime time) {
  if (!slot) slot = time;
}

// The data of the first block `id` in an extra field; nothing when there is none. A block that
// claims more bytes than the field has ends the walk.
std::optional<std::span<const std::uint8_t>> FindBlock(std::span<const std::uint8_t> extra, std::uint16_t id) {
  ByteCursor c(extra);
  while (c.remaining() >= 4) {
    const std::uint16_t blockId = c.U16();
    const std::uint16_t length = c.U16();
    auto data = c.Sub(length);
    if (!c.ok()) return std::nullopt;
    if (blockId == id) return data;
  }
  return std::nullopt;
}

// Four reserved bytes, then tagged attributes; tag 1 (24 bytes) holds the modification, access
// and creation times as FILETIME values.
void ReadNtfsBlock(std::span<const std::uint8_t> data, FoundTimes& found) {
  ByteCursor c(data);
  c.Skip(4);
  while (c.ok() && c.remaining() >= 4) {
    const std::uint16_t tag = c.U16();
    const std::uint16_t size = c.U16();
    auto attribute = c.Sub(size);
    if (!c.ok()) return;
    if (tag != 1 || size != 24) continue;
    ByteCursor t(attribute);
    // Zero is a time the packer did not keep; beyond INT64_MAX is no FILETIME at all.
    auto take = [&](std::optional<FileTime>& slot) {
      const std::uint64_t value = t.U64();
      if (value != 0 && value <= static_cast<std::uint64_t>(INT64_MAX)) Offer(slot, value);
    };
    take(found.write);
    take(found.access);
    take(found.creation);
    return;
  }
}

// A flags byte, then each time its flags name, in flag order. A block shorter than its flags
// claim (central copies carry only the modification time) simply ends the list.
void ReadExtendedTimestampBlock(std::span<const std::uint8_t> data, FoundTimes& found) {
  ByteCursor d(data);
  auto flagByte = d.Sub(1);
  if (flagByte.empty()) return;
  const std::uint8_t flags = flagByte[0];
  auto next = [&](std::optional<FileTime>& slot) {
    const std::uint32_t seconds = d.U32();
    if (d.ok()) Offer(slot, UnixSecondsToFileTime(seconds));
  };
  if (flags & 1) next(found.write);
  if (flags & 2) next(found.access);
  if (flags & 4) next(found.creation);
}

// The access time, then the modification time (a local copy may add a user and a group id).
void ReadInfoZipUnixBlock(std::span<const std::uint8_t> data, FoundTimes& found) {
  ByteCursor d(data);
  const std::uint32_t accessed = d.U32();
  const std::uint32_t modified = d.U32();
  if (!d.ok()) return;
  Offer(found.write, UnixSecondsToFileTime(modified));
  Offer(found.access, UnixSecondsToFileTime(accessed));
}

}  // namespace

EntryTimes ReadEntryTimes(std::uint16_t dosDate, std::uint16_t dosTime, std::span<const std::uint8_t> localExtra,
                          std::span<const std::uint8_t> centralExtra, DosTimeMemo& memo) {
  using Reader = void (*)(std::span<const std::uint8_t>, FoundTimes&);
  struct Field {
    std::uint16_t id;
    Reader read;
  };
  // The order of preference (see the header).
  static constexpr Field kFields[] = {
      {kExtraNtfs, ReadNtfsBlock},
      {kExtraExtendedTimestamp, ReadExtendedTimestampBlock},
      {kExtraInfoZipUnix, ReadInfoZipUnixBlock},
  };
  FoundTimes found;
  for (const Field& field : kFields) {
    for (const std::span<const std::uint8_t> extra : {localExtra, centralExtra}) {
      if (auto block = FindBlock(extra, field.id)) field.read(*block, found);
    }
  }
  EntryTimes times;
  times.write = found.write ? *found.write : memo.Convert(dosDate, dosTime);
  times.access = found.access.value_or(times.write);
  times.creation = found.creation.value_or(times.write);
  return times;
}

}  // namespace zip
