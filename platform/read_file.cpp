/*
 * Reads files through a close-on-exec descriptor, either into one string or piece by piece through
 * a callback. Both functions report a file that does not exist apart from other failures, and both
 * repeat a read that a signal interrupted. A read of 0 bytes marks the end of the file.
 */
#include "platform/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

ReadStatus ReadWholeFile(const std::filesystem::path& file, std::string& out) {
  out.clear();
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno == ENOENT ? ReadStatus::kMissing : ReadStatus::kError;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof(buffer));
    if (n == 0) return ReadStatus::kOk;
    if (n < 0) {
      if (errno == EINTR) continue;
      // What was read before the failure is dropped, so the caller does not get part of a file.
      out.clear();
      return ReadStatus::kError;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

ReadStatus ReadFileInChunks(const std::filesystem::path& file, std::size_t chunkSize,
                            const std::function<bool(std::span<const std::uint8_t>)>& consume) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno == ENOENT ? ReadStatus::kMissing : ReadStatus::kError;
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // A buffer of 0 bytes would make read return 0, which the loop would take for the end of the
  // file.
  std::vector<std::uint8_t> buffer(chunkSize == 0 ? 1 : chunkSize);
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n == 0) return ReadStatus::kOk;
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadStatus::kError;
    }
    if (!consume(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)))) return ReadStatus::kError;
  }
}

}  // namespace platform
