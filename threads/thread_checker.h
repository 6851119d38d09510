#pragma once

#include <atomic>
#include <thread>

namespace threads {

// Remembers one thread and answers whether the caller is on it: the thread that created the
// checker, or, for one made unbound, the first thread that asks. Objects that live on one thread
// (the toolkit and its windows on the UI thread) keep one and assert with THREADS_DCHECK_ON at the
// entry of what must run there.
class ThreadChecker {
 public:
  enum class Binding { kConstructingThread, kFirstCheck };

  explicit ThreadChecker(Binding binding = Binding::kConstructingThread);
  ThreadChecker(const ThreadChecker&) = delete;
  ThreadChecker& operator=(const ThreadChecker&) = delete;

  // True on the bound thread (binding it first when it is still unbound).
  bool CalledOnValidThread() const;

 private:
  mutable std::atomic<std::thread::id> owner_;
};

namespace detail {
// Says which call ran on the wrong thread, on stderr, and aborts.
[[noreturn]] void OffThread(const char* function, const char* file, int line);
}  // namespace detail

}  // namespace threads

// A debug check at the entry of a function that must run on `checker`'s thread: active in Debug
// and sanitizer builds, compiled out (the argument is not evaluated) with NDEBUG.
#ifdef NDEBUG
#define THREADS_DCHECK_ON(checker) static_cast<void>(0)
#else
#define THREADS_DCHECK_ON(checker) \
  ((checker).CalledOnValidThread() ? static_cast<void>(0) : ::threads::detail::OffThread(__func__, __FILE__, __LINE__))
#endif
