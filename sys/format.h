#pragma once

#include <string>

namespace sys {

// printf-style formatting into a growing buffer: 1024 characters first, then doubling up to
// 33,554,432. A text that does not fit even then (or a format error) gives the empty text, so no
// path, key or request is ever built from a silently cut text.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sys
