// Feeds arbitrary bytes to the minisign parsers and the check as the signed-package step uses
// them: the bytes as a signature file and as a publisher key, and a parsed signature checked
// against a key and a hash. Any crash or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/minisign_key.h"
#include "crypto/minisign_signature.h"
#include "crypto/minisign_verify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)crypto::ParseMinisignPublicKey(text);
  const crypto::MinisignSignatureParse parsed = crypto::ParseMinisignSignature(text);
  if (!parsed.signature) return 0;
  // A key with the signature's own id, so that the check goes on to the signatures themselves.
  crypto::MinisignPublicKey key;
  key.keyId = parsed.signature->keyId;
  key.key[0] = 0x01;
  const crypto::Blake2b512Digest digest{};
  (void)crypto::VerifyMinisignFile(key, *parsed.signature, "/nonexistent/package.zip", &digest);
  return 0;
}
