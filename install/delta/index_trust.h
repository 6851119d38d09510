#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "crypto/blake2b.h"
#include "crypto/minisign_key.h"

namespace install {

// The token of the signature's trusted comment that carries the entry index's hash
// (scripts/publish.sh writes it): "index-blake2b512:" and 128 hexadecimal digits.
inline constexpr std::string_view kIndexHashToken = "index-blake2b512:";

struct TrustedIndexHash {
  std::optional<crypto::Blake2b512Digest> hash;
  std::string error;  // why there is none
};

// The index hash that `key` vouches for in the signature file `signatureText`: the signature
// must parse, name this key, and its global signature must cover the trusted comment, which must
// carry exactly one index token. The package itself plays no part.
TrustedIndexHash IndexHashSignedBy(const crypto::MinisignPublicKey& key, std::string_view signatureText);

// True when the BLAKE2b-512 hash of `indexText` is `hash`.
bool IndexMatches(std::string_view indexText, const crypto::Blake2b512Digest& hash);

}  // namespace install
