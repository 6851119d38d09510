/*
 * Checks the fixed bits and distinctness of random UUIDs, and compares the tick count with the
 * system's boot clock.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace {

TEST(RandomTest, UuidsAreVersionFourAndDistinct) {
  std::set<std::array<std::uint8_t, 16>> seen;
  for (int i = 0; i < 64; ++i) {
    const auto uuid = platform::RandomUuidBytes();
    ASSERT_TRUE(uuid.has_value());
    // The high half of byte 6 holds the version, and the top two bits of byte 8 must be 10, the
    // standard variant.
    EXPECT_EQ((*uuid)[6] >> 4, 4);
    EXPECT_EQ((*uuid)[8] & 0xC0, 0x80);
    seen.insert(*uuid);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(RandomTest, TickCountIsMillisecondsSinceBoot) {
  timespec ts{};
  ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &ts), 0);
  // Computed in 64 bits and then cut to 32, so it wraps after about 49.7 days just as the tick
  // does.
  const auto before = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                                 static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
  const std::uint32_t tick = platform::TickCount();
  // Unsigned difference, so the check holds across a 32-bit wrap too.
  EXPECT_LT(static_cast<std::uint32_t>(tick - before), 5000u);
}

}  // namespace
