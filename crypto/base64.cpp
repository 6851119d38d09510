#include "crypto/base64.h"

#include <cstdint>

namespace crypto {
namespace {

// The 6-bit value of a base64 character; -1 for anything else ("=" included).
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    // Padding only ends the last group: "xx==" carries one byte, "xxx=" two.
    std::size_t padding = 0;
    if (last && text[group + 3] == '=') padding = text[group + 2] == '=' ? 2 : 1;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4 - padding; ++i) {
      const int sextet = SextetOf(text[group + i]);
      if (sextet < 0) return std::nullopt;
      bits = (bits << 6) | static_cast<std::uint32_t>(sextet);
    }
    bits <<= 6 * padding;
    // The bits that the padding hides must be zero.
    if ((padding == 1 && (bits & 0xffu) != 0) || (padding == 2 && (bits & 0xffffu) != 0)) return std::nullopt;
    out.push_back(static_cast<char>((bits >> 16) & 0xffu));
    if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xffu));
    if (padding < 1) out.push_back(static_cast<char>(bits & 0xffu));
  }
  return out;
}

}  // namespace crypto
