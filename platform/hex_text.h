#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Bytes as lower-case hexadecimal, two digits each; the way back accepts either case and gives
// nothing for an odd count or any other character.
std::string HexEncode(std::string_view bytes);
std::optional<std::string> HexDecode(std::string_view hex);

// The value of one hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);

}  // namespace platform
