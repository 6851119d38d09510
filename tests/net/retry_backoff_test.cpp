#include "net/retry_backoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace {
using std::chrono::milliseconds;

// The backoff keeps the pointer, so the vector must outlive it.
net::RetryBackoff Drawing(double draw, std::vector<milliseconds>* waits) {
  return net::RetryBackoff(net::BackoffPolicy{}, [waits](milliseconds wait) { waits->push_back(wait); },
                           [draw] { return draw; });
}

TEST(RetryBackoffTest, TheCeilingDoublesFromHalfASecondUpToSixSeconds) {
  std::vector<milliseconds> waits;
  const net::RetryBackoff backoff = Drawing(0.999999, &waits);
  const long long ceilings[] = {500, 1000, 2000, 4000, 6000, 6000, 6000, 6000, 6000, 6000};
  for (int retry = 0; retry < 10; ++retry) {
    const milliseconds wait = backoff.DelayBefore(retry, milliseconds(0));
    // The product is cut to whole milliseconds: 500 * 0.999999 gives 499, one below the ceiling.
    EXPECT_LT(wait.count(), ceilings[retry]) << "retry " << retry;
    EXPECT_GE(wait.count(), ceilings[retry] - 1) << "retry " << retry;
  }
  // Far past the cap the doubling must not overflow into a short or negative wait.
  EXPECT_GE(backoff.DelayBefore(80, milliseconds(0)).count(), 5999);
}

TEST(RetryBackoffTest, FullJitterDrawsAnywhereFromZeroToTheCeiling) {
  std::vector<milliseconds> waits;
  EXPECT_EQ(Drawing(0.0, &waits).DelayBefore(3, milliseconds(0)), milliseconds(0));
  // Retry 3 has a ceiling of 4000 ms, and half of it is 2000. Below, a quarter of retry 0's 500 ms
  // is 125.
  EXPECT_EQ(Drawing(0.5, &waits).DelayBefore(3, milliseconds(0)), milliseconds(2000));
  EXPECT_EQ(Drawing(0.25, &waits).DelayBefore(0, milliseconds(0)), milliseconds(125));
}

TEST(RetryBackoffTest, TheWaitsOfOneDownloadStayWithinThirtySeconds) {
  std::vector<milliseconds> waits;
  net::RetryBackoff backoff = Drawing(0.999999, &waits);
  for (int retry = 0; retry < 9; ++retry) backoff.WaitBeforeRetry();
  const milliseconds total = std::accumulate(waits.begin(), waits.end(), milliseconds(0));
  EXPECT_EQ(total, milliseconds(30000));
  EXPECT_EQ(backoff.waited(), total);
  // 0.5 + 1 + 2 + 4 + 6 + 6 + 6 s leave 4.5 s for the eighth wait; the last retry follows at once.
  ASSERT_EQ(waits.size(), 8u);
  // The first seven waits sum to 25493 ms, which leaves 4507. The ninth retry has nothing left and
  // does not call the sleep function, hence eight entries.
  EXPECT_EQ(waits.back(), milliseconds(30000 - 499 - 999 - 1999 - 3999 - 3 * 5999));
}

TEST(RetryBackoffTest, AStopEndsTheStandardWaitAtOnceAndNoRetryFollows) {
  // Waits of about ten seconds, unless stopped.
  net::RetryBackoff backoff(net::BackoffPolicy{milliseconds(10000), milliseconds(10000), milliseconds(60000)},
                            net::RetryBackoff::Sleep(), [] { return 0.999; });
  std::stop_source stop;
  std::optional<bool> retry;
  const auto started = std::chrono::steady_clock::now();
  std::thread waiting([&] { retry = backoff.WaitBeforeRetry(stop.get_token()); });
  stop.request_stop();
  waiting.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(retry, false);
  // Once stopped, no wait begins.
  EXPECT_FALSE(backoff.WaitBeforeRetry(stop.get_token()));
  // Unstopped, a short wait ends by itself and lets the retry follow.
  net::RetryBackoff quick(net::BackoffPolicy{milliseconds(20), milliseconds(20), milliseconds(100)},
                          net::RetryBackoff::Sleep(), [] { return 0.5; });
  EXPECT_TRUE(quick.WaitBeforeRetry(std::stop_source().get_token()));
}

TEST(RetryBackoffTest, TheStandardBackoffIsJittered) {
  // Draws from a generator seeded by the system's random source.
  const net::RetryBackoff standard;
  std::vector<milliseconds> draws;
  for (int i = 0; i < 50; ++i) draws.push_back(standard.DelayBefore(4, milliseconds(0)));
  for (const milliseconds draw : draws) {
    EXPECT_GE(draw.count(), 0);
    EXPECT_LT(draw.count(), 6000);
  }
  std::sort(draws.begin(), draws.end());
  // Fifty draws from 6000 possible values practically never give ten or fewer different ones; a
  // constant wait would give one.
  EXPECT_GT(std::unique(draws.begin(), draws.end()) - draws.begin(), 10) << "the waits are not jittered";
}

}  // namespace
