#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crypto {

// Decodes standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding to a multiple of four
// characters) strictly: no whitespace, no character outside the alphabet, no padding in the
// middle, no stray bits in the last character. Nullopt for anything else, so that one encoded
// value has exactly one accepted spelling.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace crypto
