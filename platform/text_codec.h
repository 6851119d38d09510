#pragma once

#include <string>
#include <string_view>

namespace platform {

// Conversions between UTF-8 and the simplified-Chinese ANSI code page (936, through iconv's
// "GBK"). They never touch the process locale, and each call uses its own converter, so any
// thread may convert at any time.

// Characters that code page 936 cannot hold, and bytes that are not UTF-8, become "?".
std::string Utf8ToGbk(std::string_view utf8);

// Bytes that are not GBK become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// The text up to its first zero byte, with every ill-formed UTF-8 sequence replaced by U+FFFD;
// well-formed text comes back unchanged.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace platform
