#pragma once

#include <zlib.h>

namespace zip {

// Owns one zlib raw-inflate state; Reset() readies it for the next entry without reallocating
// its window, which matters when a package holds thousands of small files.
class Inflater {
 public:
  Inflater() = default;
  ~Inflater() {
    if (initialised_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // False when zlib cannot allocate its state.
  bool Reset() {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    if (initialised_) return inflateReset(&stream_) == Z_OK;
    stream_ = z_stream{};
    initialised_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    return initialised_;
  }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool initialised_ = false;
};

}  // namespace zip
