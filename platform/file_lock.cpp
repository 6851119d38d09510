/*
 * Opens or creates the lock file, takes an exclusive flock on it and moves the descriptor into a
 * FileLock, whose lifetime then is the lock's. Both public functions share one helper and differ
 * in whether they wait.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace platform {
namespace {

// `make` is passed in because the constructor is private: lambdas written inside the members may
// call it, this free function may not.
std::optional<FileLock> Lock(const std::filesystem::path& lockFile, int operation, bool* busy,
                             FileLock (*make)(UniqueFd)) {
  if (busy != nullptr) *busy = false;
  // O_CLOEXEC: a program started by this one must not keep the lock alive after we exit.
  UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return std::nullopt;
  int rc;
  do {
    // A signal can interrupt the wait, so the call is repeated.
    rc = ::flock(fd.get(), operation);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (busy != nullptr) *busy = errno == EWOULDBLOCK;
    return std::nullopt;
  }
  return make(std::move(fd));
}

}  // namespace

std::optional<FileLock> FileLock::Acquire(const std::filesystem::path& lockFile) {
  return Lock(lockFile, LOCK_EX, nullptr, [](UniqueFd fd) { return FileLock(std::move(fd)); });
}

std::optional<FileLock> FileLock::TryAcquire(const std::filesystem::path& lockFile, bool* busy) {
  return Lock(lockFile, LOCK_EX | LOCK_NB, busy, [](UniqueFd fd) { return FileLock(std::move(fd)); });
}

}  // namespace platform
