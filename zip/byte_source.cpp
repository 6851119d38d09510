#include "zip/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zip {

std::optional<ByteSource> ByteSource::OpenFile(const std::filesystem::path& file) {
  platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Archives are read front to back, entry after entry: a wider read-ahead saves waiting on the
  // disk when the package is not in the page cache. Only a hint; its result does not matter.
  (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  ByteSource source;
  source.fd_ = std::move(fd);
  source.size_ = static_cast<std::uint64_t>(st.st_size);
  return source;
}

std::optional<ByteSource> ByteSource::FromFilePrefix(int fd, std::uint64_t size) {
  platform::UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!own.valid()) return std::nullopt;
  ByteSource source;
  source.fd_ = std::move(own);
  source.size_ = size;
  return source;
}

ByteSource ByteSource::FromMemory(const void* data, std::size_t size) {
  ByteSource source;
  source.memory_ = static_cast<const std::uint8_t*>(data);
  source.size_ = data != nullptr ? size : 0;
  return source;
}

ByteSource ByteSource::FromMemoryTail(const void* data, std::size_t size, std::uint64_t archiveSize) {
  ByteSource source = FromMemory(data, size);
  if (source.size_ > archiveSize) return FromMemory(nullptr, 0);
  source.origin_ = archiveSize - source.size_;
  source.size_ = archiveSize;
  return source;
}

bool ByteSource::Read(std::uint64_t offset, void* out, std::size_t n) const {
  if (offset > size_ || n > size_ - offset) return false;
  if (memory_ != nullptr) {
    if (offset < origin_) return false;
    if (n != 0) std::memcpy(out, memory_ + (offset - origin_), n);
    return true;
  }
  auto* dst = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    ssize_t got = ::pread(fd_.get(), dst, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the file shrank under us
    dst += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

const std::uint8_t* ByteSource::View(std::uint64_t offset, std::size_t n) const {
  if (memory_ == nullptr || offset > size_ || n > size_ - offset || offset < origin_) return nullptr;
  return memory_ + (offset - origin_);
}

}  // namespace zip
