#pragma once

#include <cstdint>
#include <span>

#include "crypto/minisign_key.h"
#include "crypto/minisign_signature.h"

namespace crypto {

// True when `signature` is a valid Ed25519 signature (RFC 8032) of `message` by `key`; false for
// a wrong signature and when libcrypto cannot check one at all.
bool VerifyEd25519(const Ed25519PublicKey& key, std::span<const std::uint8_t> message,
                   const Ed25519Signature& signature);

}  // namespace crypto
