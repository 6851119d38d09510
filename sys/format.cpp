#include "sys/format.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace sys {

std::string FormatText(const char* format, ...) {
  constexpr std::size_t kFirstSize = 1024;
  constexpr std::size_t kLargestSize = 33'554'432;
  for (std::size_t size = kFirstSize; size <= kLargestSize; size *= 2) {
    std::vector<char> buffer(size);
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (written < 0) return {};
    if (static_cast<std::size_t>(written) < size) return std::string(buffer.data(), static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace sys
