#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Memory reused for pieces of data of changing size: grown, never shrunk, and never cleared
// (clearing tens of megabytes only to overwrite them is a pass over memory for nothing).
class ScratchBuffer {
 public:
  // At least `size` bytes; what they held before is not kept. Nothing when the memory cannot be
  // had (the buffer is then empty).
  std::uint8_t* Reserve(std::size_t size);

  std::size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t capacity_ = 0;
};

}  // namespace platform
