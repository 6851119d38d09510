#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace install {

// A name (any bytes) as the last field of a line in the package index and the record of
// installed files: printable ASCII as it is, every other byte and "%" as "%XX" (upper case).
std::string EscapeListedName(std::string_view name);
// The name back; none for a "%" not followed by two hexadecimal digits.
std::optional<std::string> UnescapeListedName(std::string_view text);

}  // namespace install
