#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crypto {

// The 8 bytes that name a minisign key pair; every signature carries the id of its key.
using MinisignKeyId = std::array<std::uint8_t, 8>;
using Ed25519PublicKey = std::array<std::uint8_t, 32>;

// A publisher's minisign public key.
struct MinisignPublicKey {
  MinisignKeyId keyId{};
  Ed25519PublicKey key{};
};

// Parses a public key as minisign writes it: the base64 line of minisign.pub (the one that
// `minisign -P` takes), "Ed", the key id and the Ed25519 key. Surrounding spaces and line breaks
// are ignored. Nullopt for anything else.
std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text);

// The key id as minisign prints it: the id read as a little-endian 64-bit number, in upper-case
// hexadecimal without leading zeros.
std::string KeyIdText(const MinisignKeyId& id);

}  // namespace crypto
