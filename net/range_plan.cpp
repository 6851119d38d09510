#include "net/range_plan.h"

#include <algorithm>

namespace net {

std::vector<ByteRange> MergeRanges(std::vector<ByteRange> wanted, std::uint64_t gap) {
  std::erase_if(wanted, [](const ByteRange& range) { return range.last < range.first; });
  std::sort(wanted.begin(), wanted.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  std::vector<ByteRange> merged;
  for (const ByteRange& range : wanted) {
    // The bytes between the two (none when they overlap or touch), counted so that nothing
    // overflows at the end of a 2^64-byte file or with the widest gap.
    const auto between = [&] {
      const std::uint64_t last = merged.back().last;
      return range.first <= last ? 0 : range.first - last - 1;
    };
    if (!merged.empty() && between() <= gap) {
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

}  // namespace net
