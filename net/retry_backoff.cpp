#include "net/retry_backoff.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <random>

namespace net {

RetryBackoff::RetryBackoff()
    : RetryBackoff(BackoffPolicy{}, Sleep(),
                   [generator = std::make_shared<std::mt19937>(std::random_device{}())] {
                     return std::uniform_real_distribution<double>(0.0, 1.0)(*generator);
                   }) {}

RetryBackoff::RetryBackoff(BackoffPolicy policy, Sleep sleep, Uniform uniform)
    : policy_(policy), sleep_(std::move(sleep)), uniform_(std::move(uniform)) {}

std::chrono::milliseconds RetryBackoff::DelayBefore(int retry, std::chrono::milliseconds spent) const {
  // base * 2^retry, without overflow: past the cap the doubling stops mattering.
  std::chrono::milliseconds ceiling = policy_.base;
  // With the default policy retry 3 gives 4000 ms; retry 4 reaches 8000 and is cut to 6000 below.
  for (int i = 0; i < retry && ceiling < policy_.cap; ++i) ceiling *= 2;
  ceiling = std::min(ceiling, policy_.cap);
  const double draw = std::clamp(uniform_ ? uniform_() : 0.0, 0.0, 1.0);
  const auto wait = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
      draw * static_cast<double>(ceiling.count())));
  // Never negative, so the clamp's upper bound stays at or above its lower one.
  const std::chrono::milliseconds left = std::max(policy_.budget - spent, std::chrono::milliseconds(0));
  return std::clamp(wait, std::chrono::milliseconds(0), left);
}

bool RetryBackoff::WaitBeforeRetry(std::stop_token stop) {
  if (stop.stop_requested()) return false;
  const std::chrono::milliseconds wait = DelayBefore(retries_++, spent_);
  spent_ += wait;
  if (wait.count() <= 0) return true;
  if (sleep_) {
    sleep_(wait);
    return !stop.stop_requested();
  }
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // Nothing notifies: only the time or the stop ends the wait.
  woken.wait_for(lock, stop, wait, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace net
