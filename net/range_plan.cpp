#include "net/range_plan.h"

#include <algorithm>

namespace net {

std::vector<ByteRange> MergeRanges(std::vector<ByteRange> wanted, std::uint64_t gap) {
  std::erase_if(wanted, [](const ByteRange& range) { return range.last < range.first; });
  std::sort(wanted.begin(), wanted.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  std::vector<ByteRange> merged;
  for (const ByteRange& range : wanted) {
    // "last + 1 + gap" would overflow at the end of a 2^64-byte file; compare the other way round.
    if (!merged.empty() && range.first - std::min(range.first, merged.back().last) <= gap + 1) {
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

}  // namespace net
