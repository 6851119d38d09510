#include "threads/thread_checker.h"

#include <cstdio>
#include <cstdlib>

namespace threads {

ThreadChecker::ThreadChecker(Binding binding)
    : owner_(binding == Binding::kConstructingThread ? std::this_thread::get_id() : std::thread::id()) {}

bool ThreadChecker::CalledOnValidThread() const {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id expected;  // unbound
  if (owner_.compare_exchange_strong(expected, self)) return true;
  return expected == self;
}

namespace detail {

void OffThread(const char* function, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s called off the thread it belongs to\n", file, line, function);
  std::fflush(stderr);
  std::abort();
}

}  // namespace detail
}  // namespace threads
