#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zip {

// Little-endian reader over a byte span that never reads past its end: once a read would
// overrun, the cursor is marked failed and every later read yields zero.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4)); }
  std::uint64_t U64() { return Take(8); }

  // The next `n` bytes as a span of their own (empty and failed when fewer remain).
  std::span<const std::uint8_t> Sub(std::size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      return {};
    }
    auto sub = bytes_.subspan(pos_, n);
    pos_ += n;
    return sub;
  }
  void Skip(std::size_t n) { Sub(n); }

  bool ok() const { return ok_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }

 private:
  std::uint64_t Take(std::size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
    pos_ += n;
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace zip
