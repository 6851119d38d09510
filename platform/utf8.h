#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Length of the well-formed UTF-8 sequence starting at text[pos] (1 to 4), or 0 when the bytes
// there do not start one (overlong forms, surrogates and values above U+10FFFF are ill-formed).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// Length of the maximal ill-formed subpart at text[pos] (at least 1): the bytes that one U+FFFD
// stands for, as Unicode recommends, so that a truncated sequence never swallows the next character.
std::size_t Utf8InvalidSubpartLength(std::string_view text, std::size_t pos);

bool IsValidUtf8(std::string_view text);

// U+FFFD, which stands for bytes that are not UTF-8; and its UTF-8 form.
inline constexpr char32_t kReplacementCodePoint = 0xFFFD;
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The character at text[pos] (pos < text.size()), moving pos past it. An ill-formed sequence
// gives U+FFFD and moves pos past its maximal ill-formed subpart (see above).
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `c`, a Unicode scalar value (as DecodeUtf8 returns).
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform
