#pragma once

#include <string>
#include <string_view>

namespace net {

// The bytes as the content of a JSON string: quote, backslash and control characters escaped;
// every other byte (code page 936 text included) kept as it is.
std::string JsonEscape(std::string_view text);

// Every byte outside RFC 3986's unreserved set (letters, digits, "-", ".", "_", "~") as "%XX".
std::string PercentEncode(std::string_view bytes);

}  // namespace net
