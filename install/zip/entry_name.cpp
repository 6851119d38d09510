#include "install/zip/entry_name.h"

#include <array>
#include <cstdint>

#include "install/zip/zip_entry.h"

namespace install {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at text[pos]; on an ill-formed one returns U+FFFD and
// consumes its maximal ill-formed subpart, so a broken sequence never swallows the next character.
char32_t DecodeOne(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    ++pos;
    return kReplacement;
  }
  std::size_t i = 1;
  for (; i < length; ++i) {
    if (pos + i >= text.size()) break;
    const std::uint8_t b = byte(pos + i);
    const std::uint8_t lo = i == 1 ? low : 0x80;
    const std::uint8_t hi = i == 1 ? high : 0xBF;
    if (b < lo || b > hi) break;
    value = (value << 6) | (b & 0x3F);
  }
  pos += i;
  return i == length ? value : kReplacement;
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
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsSeparator(char32_t c) { return c == U'/' || c == U'\\'; }

// Applies the first rule that fits; false when none does.
bool ApplyOneRule(std::u32string& name) {
  if (name.size() >= 2 && name[1] == U':') {
    name.erase(0, 2);
    return true;
  }
  if (!name.empty() && IsSeparator(name[0])) {
    name.erase(0, 1);
    return true;
  }
  static constexpr std::array<std::u32string_view, 4> kClimbs = {U"\\..\\", U"\\../", U"/../", U"/..\\"};
  for (std::u32string_view climb : kClimbs) {
    if (auto pos = name.find(climb); pos != std::u32string::npos) {
      // Drops everything before the climb too, rather than resolving it: "a/b/../c" becomes "c",
      // not "a/c".
      name.erase(0, pos + climb.size());
      return true;
    }
  }
  if (name.size() >= 3 && name[0] == U'.' && name[1] == U'.' && IsSeparator(name[2])) {
    name.erase(0, 3);
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> MakeEntryName(std::string_view stored) {
  if (stored.size() > kMaxStoredNameBytes) return std::nullopt;
  if (auto zero = stored.find('\0'); zero != std::string_view::npos) stored = stored.substr(0, zero);

  std::u32string name;
  name.reserve(stored.size());
  for (std::size_t pos = 0; pos < stored.size();) name.push_back(DecodeOne(stored, pos));
  if (name.size() > kMaxEntryNameChars) return std::nullopt;

  while (ApplyOneRule(name)) {
  }

  std::string out;
  out.reserve(name.size());
  for (char32_t c : name) AppendUtf8(out, c);
  return out;
}

bool EndsInSeparator(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace install
