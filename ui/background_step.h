#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace ui {

// How much lower than the worker's the install job's heavy steps run (added to its nice value): on
// a busy machine the window gets a processor as soon as it needs one, and the steps take what is
// left.
inline constexpr int kBackgroundNice = 10;

// `step` run on a thread of its own at background priority, waited for. The threads it starts
// (hashing, decoding) inherit that priority. The rest of the job stays on the worker at normal
// priority: a program it starts (the product, a post-install tool) would keep a lower one for
// good. Without a thread to spare the step runs on the caller's.
template <typename Result, typename... Args>
std::function<Result(Args...)> InBackground(std::function<Result(Args...)> step) {
  if (!step) return step;
  return [step = std::move(step)](Args... args) -> Result {
    std::optional<Result> result;
    try {
      std::thread background([&] {
        // A refusal leaves the thread at the worker's priority; the step runs all the same.
        const id_t self = static_cast<id_t>(gettid());
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, self);
        if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(nice + kBackgroundNice, 19));
        result.emplace(step(args...));
      });
      background.join();
    } catch (const std::system_error&) {
      return step(args...);
    }
    return std::move(*result);
  };
}

}  // namespace ui
