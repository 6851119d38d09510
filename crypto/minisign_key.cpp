/*
 * Turns the base64 text of a public key into its id and key bytes, and an id into readable
 * hexadecimal. Parsing is all or nothing: length and algorithm tag are checked before a byte is
 * copied.
 */
#include "crypto/minisign_key.h"

#include <algorithm>

#include "crypto/base64.h"

namespace crypto {
namespace {

constexpr std::string_view kEd25519Algorithm = "Ed";

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text) {
  const std::optional<std::string> bytes = DecodeBase64(Trimmed(text));
  MinisignPublicKey key;
  // 2 + 8 + 32 = 42 bytes; the exact match keeps the copies below within bounds.
  if (!bytes || bytes->size() != kEd25519Algorithm.size() + key.keyId.size() + key.key.size()) return std::nullopt;
  if (std::string_view(*bytes).substr(0, kEd25519Algorithm.size()) != kEd25519Algorithm) return std::nullopt;
  auto at = bytes->begin() + static_cast<std::ptrdiff_t>(kEd25519Algorithm.size());
  std::copy_n(at, key.keyId.size(), key.keyId.begin());
  at += static_cast<std::ptrdiff_t>(key.keyId.size());
  std::copy_n(at, key.key.size(), key.key.begin());
  return key;
}

std::string KeyIdText(const MinisignKeyId& id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The most significant byte is last, so the walk runs backwards: bytes 01 02 and six zeros give
  // "0000000000000201", trimmed below to "201". An all-zero id becomes "0".
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text.push_back(kDigits[*byte >> 4]);
    text.push_back(kDigits[*byte & 0x0f]);
  }
  const std::size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

}  // namespace crypto
