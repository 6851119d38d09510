#pragma once

#include <cstdint>
#include <span>

namespace net {

// Sees a download's bytes as they go into its file, from the transfer's own buffer, so that
// whatever is computed over the file (a digest) costs no second read of it. For each attempt that
// writes, Begin comes first and says what the file keeps of earlier attempts; Take follows with
// the attempt's bytes in order, each piece once it is in the file. Calls come on the thread that
// runs the download; a tap cannot stop it (what it makes of a write it could not follow is its
// own affair).
class DownloadTap {
 public:
  virtual ~DownloadTap() = default;

  // The attempt's answer goes into `file` (open for reading and writing) after the first `kept`
  // bytes it already holds; 0 when the file starts over.
  virtual void Begin(int file, std::uint64_t kept) = 0;
  // `bytes` were just written after everything before them.
  virtual void Take(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace net
