#include "install/trust/background_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/https/nginx_server.h"

namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Handed over in pieces of every awkward size, the thread's hash is the hash of the whole, in
// order: across block borders, beyond the blocks a producer may have out, and of nothing at all.
TEST(BackgroundBlake2b512Test, GivesTheHashOfTheWholeHoweverItWasHandedOver) {
  const std::string data = testsupport::PatternBytes(6 * 1024 * 1024 + 12345, 'b');
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t piece;
  };
  const Case cases[] = {
      {"nothing", 0, 1},
      {"one byte", 1, 1},
      {"exactly one block", 1024 * 1024, 1024 * 1024},
      {"libcurl's pieces across block borders", 3 * 1024 * 1024 + 7, 16384},
      {"odd pieces", 2 * 1024 * 1024 + 3, 4099},
      {"more than the blocks out at once, in one piece", data.size(), data.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = data.substr(0, c.size);
    crypto::Blake2b512 reference;
    ASSERT_TRUE(reference.Update(Bytes(whole)));
    install::BackgroundBlake2b512 hash;
    for (std::size_t at = 0; at < whole.size(); at += c.piece) hash.Update(Bytes(whole.substr(at, c.piece)));
    EXPECT_EQ(hash.Finish(), reference.Finish());
  }
}

// With every core kept busy the hashing thread, which runs only on an idle core, starves in the
// middle of its blocks: the producer hashes them in its place, from the state before each, and
// never waits for it.
TEST(BackgroundBlake2b512Test, BlocksTheThreadCannotFinishAreHashedByTheProducerInOrder) {
  const std::string data = testsupport::PatternBytes(12 * 1024 * 1024 + 777, 's');
  crypto::Blake2b512 reference;
  ASSERT_TRUE(reference.Update(Bytes(data)));
  const crypto::Blake2b512Digest expected = reference.Finish().value_or(crypto::Blake2b512Digest{});

  std::atomic<bool> busy{true};
  std::vector<std::thread> spinners;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
    spinners.emplace_back([&busy] {
      while (busy.load(std::memory_order_relaxed)) {
      }
    });
  }
  for (int round = 0; round < 3; ++round) {
    install::BackgroundBlake2b512 hash;
    for (std::size_t at = 0; at < data.size(); at += 16384) hash.Update(Bytes(data.substr(at, 16384)));
    EXPECT_EQ(hash.Finish(), expected) << "round " << round;
  }
  busy = false;
  for (std::thread& spinner : spinners) spinner.join();
}

TEST(BackgroundBlake2b512Test, AHashLeftUnfinishedStopsItsThread) {
  const std::string data = testsupport::PatternBytes(5 * 1024 * 1024, 'u');
  for (int i = 0; i < 20; ++i) {
    install::BackgroundBlake2b512 hash;
    hash.Update(Bytes(data));
  }
}

}  // namespace
