/*
 * Converts between a 64-byte digest and its text, two hexadecimal digits per byte.
 */
#include "crypto/digest_hex.h"

#include <algorithm>

#include "platform/hex_text.h"

namespace crypto {

std::string DigestHex(const Blake2b512Digest& digest) {
  return platform::HexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::optional<Blake2b512Digest> ParseDigestHex(std::string_view text) {
  Blake2b512Digest digest{};
  // Requiring 128 digits here keeps the copy below within the 64-byte array, since two digits
  // decode to one byte.
  if (text.size() != digest.size() * 2) return std::nullopt;
  const std::optional<std::string> bytes = platform::HexDecode(text);
  if (!bytes) return std::nullopt;
  std::copy(bytes->begin(), bytes->end(), reinterpret_cast<char*>(digest.data()));
  return digest;
}

}  // namespace crypto
