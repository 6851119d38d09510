#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_lock.h"

namespace platform {

// Keeps a second copy of a program from running, as a named mutex does: an exclusive flock on
// "<name>.lock" in $XDG_RUNTIME_DIR, else in the user's private ${XDG_CACHE_HOME:-~/.cache}/locks.
// The kernel releases it when the process dies, however it dies; programs it starts do not
// inherit it.
class InstanceLock {
 public:
  // nullopt only when another process holds the lock. When no lock file can be made at all, an
  // instance that guards nothing (held() == false) is returned, so the program still runs, as it
  // would when the system cannot create the mutex.
  static std::optional<InstanceLock> TryAcquire(std::string_view name);

  bool held() const { return lock_.has_value(); }

  InstanceLock(InstanceLock&&) noexcept = default;
  InstanceLock& operator=(InstanceLock&&) noexcept = default;

 private:
  explicit InstanceLock(std::optional<FileLock> lock) : lock_(std::move(lock)) {}
  std::optional<FileLock> lock_;
};

// The lock file name for `name`: bytes other than A-Z, a-z, 0-9, ".", "_" and "-" are written as
// "%XX", so a name can never reach outside the lock folder.
std::string LockFileName(std::string_view name);

}  // namespace platform
