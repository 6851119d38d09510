/*
 * Links the publisher's key to the entry index: the signature's trusted comment is verified first,
 * and only then searched for the index's hash. IndexMatches then compares downloaded bytes with a
 * hash; the central directory is checked through it too.
 */
#include "install/delta/index_trust.h"

#include <span>

#include "crypto/minisign_signature.h"
#include "crypto/minisign_verify.h"
#include "crypto/digest_hex.h"

namespace install {

TrustedIndexHash IndexHashSignedBy(const crypto::MinisignPublicKey& key, std::string_view signatureText) {
  const crypto::MinisignSignatureParse parsed = crypto::ParseMinisignSignature(signatureText);
  if (!parsed.signature) return {std::nullopt, "malformed signature: " + parsed.error};
  const crypto::MinisignCheck check = crypto::VerifyMinisignTrustedComment(key, *parsed.signature);
  if (check.verdict != crypto::MinisignVerdict::kVerified) return {std::nullopt, check.detail};

  // A view into `parsed`, which must outlive it.
  const std::string_view comment = parsed.signature->trustedComment;
  const std::size_t at = comment.find(kIndexHashToken);
  if (at == std::string_view::npos) return {std::nullopt, "the trusted comment names no entry index"};
  // The search resumes one character further on, so a second token is refused rather than left to
  // chance which one counts.
  if (comment.find(kIndexHashToken, at + 1) != std::string_view::npos) {
    return {std::nullopt, "the trusted comment names more than one entry index"};
  }
  std::string_view value = comment.substr(at + kIndexHashToken.size());
  // Without a blank, find_first_of gives npos and the value runs to the end of the comment.
  value = value.substr(0, value.find_first_of(" \t"));
  const std::optional<crypto::Blake2b512Digest> hash = crypto::ParseDigestHex(value);
  if (!hash) return {std::nullopt, "the trusted comment's index hash is malformed"};
  return {hash, {}};
}

bool IndexMatches(std::string_view indexText, const crypto::Blake2b512Digest& hash) {
  crypto::Blake2b512 digest;
  if (!digest.Update(std::span(reinterpret_cast<const std::uint8_t*>(indexText.data()), indexText.size()))) {
    return false;
  }
  const std::optional<crypto::Blake2b512Digest> actual = digest.Finish();
  return actual && *actual == hash;
}

}  // namespace install
