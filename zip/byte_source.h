#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/unique_fd.h"

namespace zip {

// The bytes of an archive: a file read with positioned reads (no shared file offset, so no
// seeks), or a block of memory that the caller keeps alive for the life of the source.
class ByteSource {
 public:
  static std::optional<ByteSource> OpenFile(const std::filesystem::path& file);
  // The first `size` bytes of the open file `fd` (duplicated: the caller keeps its own), for a file
  // that is still being written after them.
  static std::optional<ByteSource> FromFilePrefix(int fd, std::uint64_t size);
  static ByteSource FromMemory(const void* data, std::size_t size);
  // The last `size` bytes of an archive of `archiveSize` bytes, in memory (the central directory
  // and end record fetched on their own): reads of the bytes before them fail, so the directory
  // can be read and checked without the entries.
  static ByteSource FromMemoryTail(const void* data, std::size_t size, std::uint64_t archiveSize);

  std::uint64_t size() const { return size_; }
  // The first byte that can be read: 0 but for a tail in memory (FromMemoryTail).
  std::uint64_t origin() const { return origin_; }

  // Reads exactly `n` bytes at `offset`; false when they are not all there.
  bool Read(std::uint64_t offset, void* out, std::size_t n) const;

  // For memory sources, the `n` bytes at `offset` in place (no copy); nullptr for files or when
  // the range is not inside the source.
  const std::uint8_t* View(std::uint64_t offset, std::size_t n) const;
  bool InMemory() const { return memory_ != nullptr; }

 private:
  ByteSource() = default;

  platform::UniqueFd fd_;
  const std::uint8_t* memory_ = nullptr;
  std::uint64_t origin_ = 0;  // where the memory begins in the archive
  std::uint64_t size_ = 0;
};

}  // namespace zip
