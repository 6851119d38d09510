/*
 * Checks, decodes and encodes UTF-8. RuleFor and WellFormedPrefix do the checking for the rest: a
 * prefix as long as its rule demands is a character, and a shorter one is the ill-formed part to
 * skip. A skip is at least one byte, so a loop that advances by it moves on.
 */
#include "platform/utf8.h"

namespace platform {
namespace {

// A length of 0 marks a byte that cannot start a character; the bounds of the second byte matter
// only from length 2 up.
struct LeadRule {
  std::size_t length;
  unsigned char secondLow;
  unsigned char secondHigh;
};

// Table 3-7 of the Unicode standard: the lead byte fixes the length and the range of the second
// byte; every later byte is 80..BF.
LeadRule RuleFor(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  // The narrowed second bytes shut out bad values: below A0 after E0 and below 90 after F0 are
  // overlong forms, above 9F after ED are surrogates, and above 8F after F4 lies past U+10FFFF.
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead >= 0xE1 && lead <= 0xEC) return {3, 0x80, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xEE && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes from pos belong to a (possibly incomplete) well-formed prefix.
std::size_t WellFormedPrefix(std::string_view text, std::size_t pos, const LeadRule& rule) {
  // The lead byte is already accepted, so counting starts at 1. For E2 82 41 the rule wants 3
  // bytes, 82 fits and 41 does not, which gives 2: the sequence is ill-formed and 41 is left to be
  // read as "A".
  std::size_t n = 1;
  while (n < rule.length && pos + n < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos + n]);
    const unsigned char low = n == 1 ? rule.secondLow : 0x80;
    const unsigned char high = n == 1 ? rule.secondHigh : 0xBF;
    if (b < low || b > high) break;
    ++n;
  }
  return n;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const LeadRule rule = RuleFor(static_cast<unsigned char>(text[pos]));
  if (rule.length == 0) return 0;
  return WellFormedPrefix(text, pos, rule) == rule.length ? rule.length : 0;
}

// Unlike Utf8SequenceLength, this needs pos < text.size(), as it reads the lead byte straight
// away.
std::size_t Utf8InvalidSubpartLength(std::string_view text, std::size_t pos) {
  const LeadRule rule = RuleFor(static_cast<unsigned char>(text[pos]));
  if (rule.length == 0) return 1;
  return WellFormedPrefix(text, pos, rule);
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  if (const auto lead = static_cast<unsigned char>(text[pos]); lead < 0x80) {
    ++pos;
    return lead;
  }
  const std::size_t length = Utf8SequenceLength(text, pos);
  if (length == 0) {
    pos += Utf8InvalidSubpartLength(text, pos);
    return kReplacementCodePoint;
  }
  // Indexed by sequence length, the mask keeps the lead byte's payload, and each later byte adds
  // six bits. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = static_cast<unsigned char>(text[pos]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  pos += length;
  return value;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // The reverse of decoding: U+1F600 splits into 0, 0x1F, 0x18 and 0, which gives F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace platform
