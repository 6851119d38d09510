/*
 * Splits the text of a signature file into lines, checks their number and prefixes, then decodes
 * the two base64 lines into fixed-size arrays. The first failed check ends the parse with its
 * reason as the error. Nothing is verified cryptographically here: a successful parse only means
 * that the layout is right, and VerifyMinisignFile does the rest.
 */
#include "crypto/minisign_signature.h"

#include <algorithm>
#include <vector>

#include "crypto/base64.h"

namespace crypto {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kPrehashedAlgorithm = "ED";
constexpr std::string_view kLegacyAlgorithm = "Ed";

// The text's lines without their "\n" or "\r\n"; a final line break ends the last line rather
// than starting an empty one.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a line break, end is npos and substr takes all that remains; the break below then
    // stops before end + 1 could wrap to zero.
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

MinisignSignatureParse Malformed(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

MinisignSignatureParse ParseMinisignSignature(std::string_view text) {
  // Checked first, so that oversized input is neither split nor decoded.
  if (text.size() > kMaximumMinisignSignatureSize) return Malformed("larger than a signature file can be");
  std::vector<std::string_view> lines = Lines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4) return Malformed("not the four lines of a minisign signature");
  if (!lines[0].starts_with(kUntrustedPrefix)) return Malformed("the first line is not an untrusted comment");
  if (!lines[2].starts_with(kTrustedPrefix)) return Malformed("the third line is not a trusted comment");

  MinisignSignature signature;
  const std::optional<std::string> packed = DecodeBase64(lines[1]);
  // 2 + 8 + 64 = 74 bytes, which base64 spells in 100 characters.
  const std::size_t packedSize = kPrehashedAlgorithm.size() + signature.keyId.size() + signature.signature.size();
  if (!packed || packed->size() != packedSize) return Malformed("the signature line is not a base64 signature");
  const std::string_view algorithm = std::string_view(*packed).substr(0, kPrehashedAlgorithm.size());
  // The two tags differ only in the case of the second letter, so the comparison must stay
  // case-sensitive.
  if (algorithm == kPrehashedAlgorithm) {
    signature.algorithm = MinisignAlgorithm::kPrehashed;
  } else if (algorithm == kLegacyAlgorithm) {
    signature.algorithm = MinisignAlgorithm::kLegacy;
  } else {
    return Malformed("unknown signature algorithm");
  }
  auto at = packed->begin() + static_cast<std::ptrdiff_t>(algorithm.size());
  std::copy_n(at, signature.keyId.size(), signature.keyId.begin());
  at += static_cast<std::ptrdiff_t>(signature.keyId.size());
  std::copy_n(at, signature.signature.size(), signature.signature.begin());

  // The prefix is dropped because the global signature covers only the text after it; keeping it
  // would make every check of the comment fail.
  signature.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));

  const std::optional<std::string> global = DecodeBase64(lines[3]);
  if (!global || global->size() != signature.globalSignature.size()) {
    return Malformed("the last line is not a base64 signature of the trusted comment");
  }
  std::copy(global->begin(), global->end(), signature.globalSignature.begin());
  return {std::move(signature), {}};
}

}  // namespace crypto
