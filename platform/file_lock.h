#pragma once

#include <filesystem>
#include <optional>

#include "platform/unique_fd.h"

namespace platform {

// An exclusive flock on a lock file, held for the life of the object. The lock file itself is
// never removed: unlinking it would let a later process lock a new file while an earlier one
// still holds the old.
class FileLock {
 public:
  // Waits until the lock is free; nullopt when the lock file cannot be opened (created 0600).
  static std::optional<FileLock> Acquire(const std::filesystem::path& lockFile);
  // Does not wait; nullopt when another open file holds it or the file cannot be opened.
  // `busy` (when given) tells the two apart.
  static std::optional<FileLock> TryAcquire(const std::filesystem::path& lockFile, bool* busy = nullptr);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace platform
