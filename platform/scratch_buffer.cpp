#include "platform/scratch_buffer.h"

#include <algorithm>
#include <bit>
#include <new>

namespace platform {

std::uint8_t* ScratchBuffer::Reserve(std::size_t size) {
  if (data_ && size <= capacity_) return data_.get();
  data_.reset();
  capacity_ = 0;
  // Grown to a power of two, so that a few sizes close together take one allocation: its pages
  // cost only once they are written to.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(size, 1));
  data_.reset(new (std::nothrow) std::uint8_t[capacity]);  // default-initialised: not cleared
  if (data_) capacity_ = capacity;
  return data_.get();
}

}  // namespace platform
