#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// A minisign key pair made by the real `minisign` program at test time (no password).
struct MinisignKeys {
  std::filesystem::path secretKeyFile;
  std::filesystem::path publicKeyFile;
  std::string publicKey;  // the base64 line of the public key file, as a profile holds it
  std::string keyId;      // hexadecimal, as minisign names the key in the public key's comment
};

// Makes a new pair in `dir`; nullopt (with the reason on stderr) when minisign fails.
std::optional<MinisignKeys> MakeMinisignKeys(const std::filesystem::path& dir);

struct MinisignOptions {
  bool legacy = false;          // "Ed" (the file itself) instead of "ED" (its BLAKE2b-512 hash)
  std::string trustedComment;   // empty: minisign's own (timestamp and file name)
};

// Signs `file` with `keys` into `signatureFile` with `minisign -S`. False when minisign fails.
bool SignWithMinisign(const MinisignKeys& keys, const std::filesystem::path& file,
                      const std::filesystem::path& signatureFile, const MinisignOptions& options = {});

// True when `minisign -V` accepts `signatureFile` for `file` with the public key `keys`: the
// reference the tests hold our verification to.
bool MinisignAccepts(const MinisignKeys& keys, const std::filesystem::path& file,
                     const std::filesystem::path& signatureFile);

}  // namespace testsupport
