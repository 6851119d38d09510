#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Splits at every `delimiter`: a leading delimiter and two adjacent delimiters give empty
// pieces; a trailing delimiter adds no piece; no delimiter gives the whole text.
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter);

// UTF-8 text -> code page 936 bytes, and back.
std::string ToAnsi(std::string_view text);
std::string FromAnsi(std::string_view ansi);

// Bytes that should be UTF-8 -> valid UTF-8: read up to the first zero byte, every invalid
// sequence becomes U+FFFD.
std::string Utf8ToWide(std::string_view bytes);

// A copy in which only the ASCII capitals A-Z are made small.
std::string AsciiLower(std::string_view text);

}  // namespace sys
