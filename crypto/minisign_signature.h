#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/minisign_key.h"

namespace crypto {

using Ed25519Signature = std::array<std::uint8_t, 64>;

// A signature file larger than this is not one minisign wrote (its comments are one line each).
inline constexpr std::size_t kMaximumMinisignSignatureSize = 16 * 1024;

// What the signature signs: minisign's default "ED" signs the BLAKE2b-512 hash of the file, the
// legacy "Ed" the file itself.
enum class MinisignAlgorithm { kPrehashed, kLegacy };

// A parsed minisign signature file (file.minisig):
//   untrusted comment: <anything, not signed>
//   base64("ED" or "Ed", key id, Ed25519 signature of the file or of its hash)
//   trusted comment: <text>
//   base64(Ed25519 signature of the file's signature followed by the trusted comment's text)
struct MinisignSignature {
  MinisignAlgorithm algorithm = MinisignAlgorithm::kPrehashed;
  MinisignKeyId keyId{};
  Ed25519Signature signature{};
  std::string trustedComment;  // without its "trusted comment: " prefix
  Ed25519Signature globalSignature{};
};

struct MinisignSignatureParse {
  std::optional<MinisignSignature> signature;
  std::string error;  // why there is none
};

// Parses the text of a signature file. Lines end in "\n" or "\r\n"; the four lines above must
// come in that order, and nothing but line breaks may follow them.
MinisignSignatureParse ParseMinisignSignature(std::string_view text);

}  // namespace crypto
