#include "sys/format.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace sys {

std::string FormatText(const char* format, ...) {
  // A text fits the growing buffer (1024, doubled up to 33,554,432 characters with its NUL)
  // exactly when its length is below the largest size, so the length is measured once instead of
  // formatting into every size in turn.
  constexpr std::size_t kLargestSize = 33'554'432;
  std::array<char, 1024> small;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small.data(), small.size(), format, args);
  va_end(args);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < small.size()) {
    text.assign(small.data(), static_cast<std::size_t>(length));
  } else if (length >= 0 && static_cast<std::size_t>(length) < kLargestSize) {
    text.resize(static_cast<std::size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

}  // namespace sys
