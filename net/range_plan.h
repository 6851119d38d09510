#pragma once

#include <cstdint>
#include <vector>

namespace net {

// Bytes [first, last] of a file.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;

  std::uint64_t size() const { return last - first + 1; }
  bool operator==(const ByteRange&) const = default;
};

// Ranges this close are fetched as one: the bytes between them cost less than another request's
// round trip on any line the installer meets.
inline constexpr std::uint64_t kRangeMergeGap = 32 * 1024;

// The ranges to ask for to get every byte of `wanted` (in any order, overlapping or not, empty
// ones ignored): sorted, with ranges that overlap, touch or lie at most `gap` bytes apart merged
// into one.
std::vector<ByteRange> MergeRanges(std::vector<ByteRange> wanted, std::uint64_t gap = kRangeMergeGap);

}  // namespace net
