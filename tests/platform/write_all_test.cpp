/*
 * Checks platform::WriteAll on real descriptors: a pipe drained by a second thread, a device that
 * is always full, and a descriptor opened only for reading. The result tells whether all bytes
 * went out, and after the full device errno must still hold the cause.
 */
#include "platform/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace {

// A pipe holds far less than this, so the writer is cut short many times while the reader drains.
TEST(WriteAll, GoesOnAfterShortWritesUntilEveryByteIsWritten) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  platform::UniqueFd readEnd(fds[0]);
  platform::UniqueFd writeEnd(fds[1]);
  std::string payload(4 << 20, '\0');
  // The i / 4096 term shifts the pattern from block to block, so a lost or repeated block shows:
  // byte 0 is 0, byte 4096 is 1.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 4096);

  std::string received;
  // The reader must be running before WriteAll starts, or the write would block for good once the
  // pipe is full.
  std::thread reader([&] {
    char buffer[1000];
    for (ssize_t n; (n = ::read(readEnd.get(), buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  });
  const bool written = platform::WriteAll(writeEnd.get(), payload.data(), payload.size());
  // Closing the write end lets read return 0. Without it the reader never finishes and join hangs.
  writeEnd.reset();
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received.size(), payload.size());
  EXPECT_TRUE(received == payload);
}

TEST(WriteAll, ReportsAFailedWrite) {
  platform::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.valid());
  errno = 0;
  EXPECT_FALSE(platform::WriteAll(full.get(), "abc", 3));
  EXPECT_EQ(errno, ENOSPC);

  platform::UniqueFd readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(readOnly.valid());
  EXPECT_FALSE(platform::WriteAll(readOnly.get(), "abc", 3));
  EXPECT_TRUE(platform::WriteAll(readOnly.get(), "", 0));  // nothing to write is no failure
}

}  // namespace
