#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace net {

// Capped exponential backoff with full jitter: before retry k (0 for the first retry) the wait is
// drawn evenly from [0, min(cap, base * 2^k)), and the waits of one download never add up to more
// than `budget`, so a failure reaches the user soon. The jitter spreads the retries of many
// installers that met the same outage instead of sending them back all at once.
struct BackoffPolicy {
  std::chrono::milliseconds base{500};
  std::chrono::milliseconds cap{6000};
  std::chrono::milliseconds budget{30000};
};

class RetryBackoff {
 public:
  using Sleep = std::function<void(std::chrono::milliseconds)>;
  using Uniform = std::function<double()>;  // evenly in [0, 1)

  // Sleeps on the calling thread, and wakes at once when the wait's stop is asked for; draws from
  // a generator seeded by the system's random source.
  RetryBackoff();
  RetryBackoff(BackoffPolicy policy, Sleep sleep, Uniform uniform);

  // The wait before retry `retry` when `spent` has already been waited.
  std::chrono::milliseconds DelayBefore(int retry, std::chrono::milliseconds spent) const;

  // Waits before the next retry of the download this object belongs to. False when `stop` was
  // asked for, before or during the wait: no retry should follow.
  bool WaitBeforeRetry(std::stop_token stop = {});

  std::chrono::milliseconds waited() const { return spent_; }

 private:
  BackoffPolicy policy_;
  Sleep sleep_;  // unset: the interruptible wait of the default
  Uniform uniform_;
  int retries_ = 0;
  std::chrono::milliseconds spent_{0};
};

}  // namespace net
