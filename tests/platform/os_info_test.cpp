/*
 * Checks the mapping from machine names to Windows processor architecture codes, then the values
 * reported for the machine running the test. On processors other than x86-64 and arm64 the native
 * code is not checked.
 */
#include "platform/os_info.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(OsInfoTest, MapsMachineNamesToWindowsCodes) {
  // Unknown names give 0xFFFF, not 0, because 0 is the code for 32-bit x86. The i786 row shows
  // that not every i?86 name is accepted.
  const std::pair<const char*, int> cases[] = {
      {"x86_64", 9}, {"aarch64", 12}, {"arm64", 12}, {"i386", 0},   {"i686", 0},       {"armv7l", 5},
      {"armv6l", 5}, {"ia64", 6},     {"riscv64", 0xFFFF}, {"", 0xFFFF}, {"i786", 0xFFFF},
  };
  for (const auto& [machine, code] : cases) {
    EXPECT_EQ(platform::ProcessorArchitectureOfMachine(machine), code) << machine;
  }
}

TEST(OsInfoTest, ReportsThisMachine) {
#if defined(__x86_64__)
  EXPECT_EQ(platform::NativeProcessorArchitecture(), 9);
#elif defined(__aarch64__)
  EXPECT_EQ(platform::NativeProcessorArchitecture(), 12);
#endif
  EXPECT_EQ(platform::OsNameOfPlatform(), "linux");
  EXPECT_GE(platform::RunningKernelVersion().major, 3);  // no kernel this runs on is older
}

}  // namespace
