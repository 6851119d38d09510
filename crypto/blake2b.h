#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <openssl/evp.h>

namespace crypto {

using Blake2b512Digest = std::array<std::uint8_t, 64>;

// BLAKE2b with a 64-byte result (RFC 7693), fed in pieces.
class Blake2b512 {
 public:
  Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;

  // False once libcrypto has failed; the digest is then never given.
  bool Update(std::span<const std::uint8_t> bytes);
  // The hash of everything given so far; ends the hashing.
  std::optional<Blake2b512Digest> Finish();

  // Takes on the state of `other`, as if it had been given the same bytes. False when libcrypto
  // fails; the digest is then never given.
  bool CopyFrom(const Blake2b512& other);
  void Swap(Blake2b512& other) noexcept;

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
  bool ok_ = false;
};

}  // namespace crypto
