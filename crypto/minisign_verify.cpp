/*
 * Checks a file against a parsed minisign signature in stages: the key id, the signature of the
 * file or its hash, then the signature of the trusted comment. The first stage that fails decides
 * the verdict. VerifyMinisignFile ends in VerifyMinisignTrustedComment, which can also be called
 * alone and then says nothing about the file.
 */
#include "crypto/minisign_verify.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "crypto/blake2b.h"
#include "crypto/ed25519.h"
#include "platform/mapped_file.h"
#include "platform/read_file.h"

namespace crypto {
namespace {

// Large enough that the system calls cost nothing next to the hashing, small enough to stay in
// the cache.
constexpr std::size_t kHashChunkSize = 256 * 1024;

// Nullopt when libcrypto fails as well as when the file cannot be read, so the caller reports
// kFileUnreadable in both cases.
std::optional<Blake2b512Digest> HashFile(const std::filesystem::path& file) {
  Blake2b512 hash;
  const platform::ReadStatus read =
      platform::ReadFileInChunks(file, kHashChunkSize, [&hash](std::span<const std::uint8_t> chunk) {
        return hash.Update(chunk);
      });
  if (read != platform::ReadStatus::kOk) return std::nullopt;
  return hash.Finish();
}

MinisignCheck Verdict(MinisignVerdict verdict, std::string detail) { return {verdict, std::move(detail)}; }

}  // namespace

MinisignCheck VerifyMinisignFile(const MinisignPublicKey& key, const MinisignSignature& signature,
                                 const std::filesystem::path& file, const Blake2b512Digest* knownDigest) {
  // The id is only a label: a match proves nothing yet, but a mismatch explains the failure better
  // than a wrong signature would.
  if (signature.keyId != key.keyId) {
    return Verdict(MinisignVerdict::kOtherKey,
                   "signed by key " + KeyIdText(signature.keyId) + ", expected key " + KeyIdText(key.keyId));
  }

  bool fileSigned = false;
  if (signature.algorithm == MinisignAlgorithm::kPrehashed) {
    // With knownDigest the file is not opened and its path serves only the messages, so the caller
    // must have hashed this very content.
    const std::optional<Blake2b512Digest> digest = knownDigest ? *knownDigest : HashFile(file);
    if (!digest) return Verdict(MinisignVerdict::kFileUnreadable, "cannot read " + file.string());
    fileSigned = VerifyEd25519(key.key, *digest, signature.signature);
  } else {
    // The legacy form signs the content itself, and Ed25519 needs all of it at once.
    const std::optional<platform::MappedFile> mapped = platform::MappedFile::Open(file);
    if (!mapped) return Verdict(MinisignVerdict::kFileUnreadable, "cannot read " + file.string());
    fileSigned = VerifyEd25519(key.key, mapped->bytes(), signature.signature);
  }
  if (!fileSigned) return Verdict(MinisignVerdict::kFileNotSigned, "the signature does not match " + file.string());

  return VerifyMinisignTrustedComment(key, signature);
}

MinisignCheck VerifyMinisignTrustedComment(const MinisignPublicKey& key, const MinisignSignature& signature) {
  // Repeated here because this function can be called without VerifyMinisignFile.
  if (signature.keyId != key.keyId) {
    return Verdict(MinisignVerdict::kOtherKey,
                   "signed by key " + KeyIdText(signature.keyId) + ", expected key " + KeyIdText(key.keyId));
  }
  // The 64 raw signature bytes come first and the comment follows with no separator, so a 10-byte
  // comment gives 74 signed bytes. This ties the comment to its signature: one taken from another
  // signature fails.
  std::vector<std::uint8_t> signedComment(signature.signature.begin(), signature.signature.end());
  signedComment.insert(signedComment.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (!VerifyEd25519(key.key, signedComment, signature.globalSignature)) {
    return Verdict(MinisignVerdict::kCommentNotSigned, "the trusted comment is not the one that was signed");
  }
  return Verdict(MinisignVerdict::kVerified, "signed by key " + KeyIdText(key.keyId) + "; trusted comment: " +
                                                 signature.trustedComment);
}

}  // namespace crypto
