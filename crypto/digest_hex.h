#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "crypto/blake2b.h"

namespace crypto {

// The digest as 128 lower-case hexadecimal digits.
std::string DigestHex(const Blake2b512Digest& digest);
// The digest written as 128 hexadecimal digits (either case); none for anything else.
std::optional<Blake2b512Digest> ParseDigestHex(std::string_view text);

}  // namespace crypto
