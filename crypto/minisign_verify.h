#pragma once

#include <filesystem>
#include <string>

#include "crypto/blake2b.h"
#include "crypto/minisign_key.h"
#include "crypto/minisign_signature.h"

namespace crypto {

enum class MinisignVerdict {
  kVerified,           // the key signed this file, and the trusted comment is the one it signed
  kOtherKey,           // the signature names another key
  kFileNotSigned,      // the signature does not match the file's content
  kCommentNotSigned,   // the file is signed, but the trusted comment was changed
  kFileUnreadable,     // the file cannot be read (or libcrypto cannot hash it)
};

struct MinisignCheck {
  MinisignVerdict verdict = MinisignVerdict::kFileUnreadable;
  std::string detail;  // a line for diagnosis
};

// Checks `file` against `signature` as `minisign -V` does: the key id first, then the
// signature of the file (of its BLAKE2b-512 hash, computed in one sequential read, for "ED"; of
// the whole file for the legacy "Ed"), then the global signature over the signature and the
// trusted comment. `knownDigest`, when given, is the file's BLAKE2b-512 hash as the caller
// already computed it: an "ED" signature is then checked against it without reading the file.
// Checks only what the key says about the trusted comment: the key id and the global signature
// over the signature and the comment. No file is needed: a publisher can put facts about what it
// ships in the comment (the hash of a file beside the package) and have them checked before the
// package itself is fetched. kVerified, kOtherKey or kCommentNotSigned.
MinisignCheck VerifyMinisignTrustedComment(const MinisignPublicKey& key, const MinisignSignature& signature);

MinisignCheck VerifyMinisignFile(const MinisignPublicKey& key, const MinisignSignature& signature,
                                 const std::filesystem::path& file, const Blake2b512Digest* knownDigest = nullptr);

}  // namespace crypto
