#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Length of the well-formed UTF-8 sequence starting at text[pos] (1 to 4), or 0 when the bytes
// there do not start one (overlong forms, surrogates and values above U+10FFFF are ill-formed).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// Length of the maximal ill-formed subpart at text[pos] (at least 1): the bytes that one U+FFFD
// stands for, as Unicode recommends, so that a truncated sequence never swallows the next character.
std::size_t Utf8InvalidSubpartLength(std::string_view text, std::size_t pos);

bool IsValidUtf8(std::string_view text);

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace platform
