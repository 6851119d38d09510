/*
 * Hashes bytes through libcrypto's EVP interface; ok_ carries an earlier failure forward, so a
 * caller may test only the result of Finish.
 */
#include "crypto/blake2b.h"

#include <utility>

namespace crypto {

Blake2b512::Blake2b512() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_blake2b512(), nullptr) == 1;
}

bool Blake2b512::Update(std::span<const std::uint8_t> bytes) {
  ok_ = ok_ && EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1;
  return ok_;
}

std::optional<Blake2b512Digest> Blake2b512::Finish() {
  Blake2b512Digest digest{};
  unsigned int length = 0;
  const bool done = ok_ && EVP_DigestFinal_ex(context_.get(), digest.data(), &length) == 1 && length == digest.size();
  // Cleared after success too: a finalised context takes no more bytes, so later calls of Update
  // and Finish fail until CopyFrom brings in a live state.
  ok_ = false;
  if (!done) return std::nullopt;
  return digest;
}

bool Blake2b512::CopyFrom(const Blake2b512& other) {
  ok_ = other.ok_ && context_ && EVP_MD_CTX_copy_ex(context_.get(), other.context_.get()) == 1;
  return ok_;
}

void Blake2b512::Swap(Blake2b512& other) noexcept {
  context_.swap(other.context_);
  std::swap(ok_, other.ok_);
}

}  // namespace crypto
