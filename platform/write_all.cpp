#include "platform/write_all.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool WriteAllInPieces(int fd, const void* data, std::size_t size) {
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t at = 0; at < size; at += kPiece) {
    if (!WriteAll(fd, bytes + at, std::min(kPiece, size - at))) return false;
  }
  return true;
}

}  // namespace platform
