// Entry times from every field that holds them, in their order of preference, read the same in
// any time zone; the MS-DOS time, the packer's local time, only where no field has one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/zip/zip_builder.h"
#include "zip/zip_archive.h"

namespace zip {
namespace {

using testzip::Entry;

// The cast to FileTime comes before the multiplication, so the product is computed in that type.
// The offset is already in ticks and must be added after scaling, not before.
constexpr FileTime AsFileTime(std::int64_t seconds) {
  return static_cast<FileTime>(seconds) * kFileTimeTicksPerSecond + kUnixEpochFileTime;
}

// A table entry's expected time that is the MS-DOS one, which depends on the zone.
constexpr FileTime kDos = 1;

// Times of the table: seconds since 1970, and one FILETIME with 100 ns left over.
constexpr std::uint32_t kModified = 1700000000;  // 2023-11-14 22:13:20 UTC
constexpr std::uint32_t kAccessed = 1600000000;
constexpr std::uint32_t kCreated = 1500000000;
constexpr std::uint32_t kOther = 1400000000;
// The 1234567 ticks left over are 0.1234567 s. They tell a time taken from the NTFS block apart
// from a UT time of the same second, and would show if the reader rounded to seconds.
constexpr FileTime kNtfsModified = AsFileTime(kModified) + 1234567;
constexpr FileTime kNtfsAccessed = AsFileTime(kAccessed) + 1;
// One tick short of the next second, so rounding up would be seen as well as cutting off.
constexpr FileTime kNtfsCreated = AsFileTime(kCreated) + 9999999;

// One row: the extra fields put into the two headers of an entry, and the three times expected
// from reading it back. An expected time may be kDos, which the test replaces with the value for
// the current zone.
struct TimeCase {
  const char* label;
  std::string localExtra;
  std::string centralExtra;
  FileTime write;
  FileTime access;
  FileTime creation;
};

// Builds an extra-field block with id and length in little-endian order, then filler. Junk(0x9999,
// 2) gives 99 99 02 00 7A 7A. The length has two bytes, so it must stay below 65536.
std::string Junk(std::uint16_t id, std::size_t length) {
  std::string block;
  block.push_back(static_cast<char>(id & 0xFF));
  block.push_back(static_cast<char>(id >> 8));
  block.push_back(static_cast<char>(length & 0xFF));
  block.push_back(static_cast<char>(length >> 8));
  return block + std::string(length, 'z');
}

// The three times are looked up separately, so one entry can mix sources. In
// NtfsBeforeUtBeforeInfoZipUnix the NTFS block gives the write time, its zeros count as absent,
// and the UT block supplies access and creation. An access or creation time that no field holds
// takes the write time, as in UtLocalWithAccess, where creation is m.
std::vector<TimeCase> Cases() {
  using testzip::InfoZipUnixExtra;
  using testzip::NtfsExtra;
  using testzip::UtExtra;
  using testzip::UtFlagsExtra;
  const FileTime m = AsFileTime(kModified), a = AsFileTime(kAccessed), c = AsFileTime(kCreated);
  const FileTime other = AsFileTime(kOther);
  // In the last row the junk block claims 40 bytes, but cutting it to 20 leaves 16 after its
  // header, and the UT block adds 9. Only 25 bytes follow, so the walk stops there and the valid
  // UT block is not found.
  return {
      {"NoFieldAllFromTheDosTime", "", "", kDos, kDos, kDos},
      {"UtLocalWithAccess", UtExtra(kModified, kAccessed), "", m, a, m},
      {"UtAllThree", UtFlagsExtra(7, {kModified, kAccessed, kCreated}), "", m, a, c},
      {"UtInTheCentralHeaderAlone", "", UtFlagsExtra(3, {kModified}), m, m, m},
      {"UtLocalBeforeCentral", UtFlagsExtra(1, {kModified}), UtFlagsExtra(1, {kOther}), m, m, m},
      {"UtFlagsClaimMoreThanItHolds", UtFlagsExtra(7, {kModified}), "", m, m, m},
      {"UtWithoutModificationTimeLeavesTheDosTime", UtFlagsExtra(2, {kAccessed}), "", kDos, a, kDos},
      {"UtAfterAnUnknownBlock", Junk(0x9999, 2) + UtExtra(kModified, kAccessed), "", m, a, m},
      {"InfoZipUnixAsMacOsWritesIt", InfoZipUnixExtra(kAccessed, kModified, true),
       InfoZipUnixExtra(kAccessed, kModified, false), m, a, m},
      {"InfoZipUnixInTheCentralHeaderAlone", "", InfoZipUnixExtra(kAccessed, kModified, false), m, a, m},
      {"InfoZipUnixTooShort", std::string("XU\x04\x00\x01\x02\x03\x04", 8), "", kDos, kDos, kDos},
      {"NtfsAsSevenZipWritesItCentralOnly", "", NtfsExtra(kNtfsModified, 0, 0), kNtfsModified, kNtfsModified,
       kNtfsModified},
      {"NtfsAllThree", NtfsExtra(kNtfsModified, kNtfsAccessed, kNtfsCreated), "", kNtfsModified, kNtfsAccessed,
       kNtfsCreated},
      {"NtfsBeforeUtBeforeInfoZipUnix",
       InfoZipUnixExtra(kOther, kOther, true) + UtFlagsExtra(7, {kModified, kAccessed, kOther}),
       NtfsExtra(kNtfsModified, 0, 0), kNtfsModified, a, other},
      {"UtBeforeInfoZipUnix", InfoZipUnixExtra(kOther, kOther, true), UtFlagsExtra(1, {kModified}), m, other, m},
      {"NtfsWithAnotherAttributeSizeIsSkipped",
       std::string("\x0a\x00\x18\x00\0\0\0\0\x01\x00\x10\x00", 12) + std::string(16, '\x01'), "", kDos, kDos, kDos},
      {"NtfsTimeBeyondFileTimeIsNone", NtfsExtra(0x8000000000000000ULL, 0, 0), UtFlagsExtra(1, {kModified}), m, m, m},
      {"ABlockRunningPastTheFieldEndsTheWalk", Junk(0x9999, 40).substr(0, 20) + UtFlagsExtra(1, {kModified}), "", kDos,
       kDos, kDos},
  };
}

// TZ belongs to the whole process, so it is cleared after the test, even when a failed ASSERT
// leaves the body early. Without tzset the C library could keep using the last zone.
class EntryTimesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(EntryTimesTest, EveryFieldInItsOrderAndTheDosTimeOnlyWhereNoneHasOne) {
  const std::vector<TimeCase> cases = Cases();
  std::vector<Entry> entries;
  for (const TimeCase& c : cases) {
    Entry e;
    e.name = c.label;
    e.data = c.label;
    // The year is counted from 1980 in the top seven bits, so 44 means 2024; the month takes four
    // bits and the day five.
    e.dosDate = (44 << 9) | (3 << 5) | 14;   // 2024-03-14
    // Seconds are stored halved: 13 stands for 26.
    e.dosTime = (15 << 11) | (9 << 5) | 13;  // 15:09:26, the packer's local time
    e.localExtra = c.localExtra;
    e.centralExtra = c.centralExtra;
    entries.push_back(e);
  }
  // Declared before the archive, so the buffer outlives it through both zone passes.
  const std::string bytes = testzip::Build(entries);
  // One archive for both zones: an archive already open reads the MS-DOS time in the new zone.
  ZipArchive zip = ZipArchive::OpenMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(zip.IsOpen());
  struct Zone {
    const char* tz;
    FileTime dos;
  };
  // Kiritimati is at UTC+14, so the same wall-clock time is 14 * 3600 = 50400 seconds less:
  // 1710428966 - 50400 = 1710378566.
  const Zone zones[] = {{"UTC", AsFileTime(1710428966)},                 // 2024-03-14 15:09:26 UTC
                        {"Pacific/Kiritimati", AsFileTime(1710378566)}};  // 14 hours earlier
  for (const Zone& zone : zones) {
    setenv("TZ", zone.tz, 1);
    tzset();
    // Build writes the central directory in vector order, so entry i belongs to cases[i].
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const TimeCase& c = cases[i];
      SCOPED_TRACE(std::string(zone.tz) + " " + c.label);
      // kDos can serve as a marker because the other expected times lie in 2014 or later, far
      // above one tick.
      const auto expect = [&](FileTime wanted) { return wanted == kDos ? zone.dos : wanted; };
      ZipEntry e;
      ASSERT_EQ(zip.GetEntry(static_cast<int>(i), e), ZipResult::kOk);
      EXPECT_EQ(e.writeTime, expect(c.write));
      EXPECT_EQ(e.accessTime, expect(c.access));
      EXPECT_EQ(e.creationTime, expect(c.creation));
    }
  }
}

}  // namespace
}  // namespace zip
