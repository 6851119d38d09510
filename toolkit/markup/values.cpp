/*
 * Turns attribute text into numbers, boxes, lengths, colours, flags and image descriptions,
 * answering malformed text with an empty optional or a default. ParseNumber underlies the numeric
 * parsers: ParsePair and ParseLength pass its failure on, while ParseBox puts 0 in its place.
 * ParseImage cuts its text into quoted pairs and gives each to ApplyImageKey, which fills in one
 * shared ImageSpec.
 */
#include "toolkit/markup/values.h"

#include <charconv>
#include <limits>

#include "toolkit/markup/global_resources.h"

namespace toolkit {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Layout numbers are pixel counts; anything beyond this is a typo or an attack and would only
// overflow the geometry sums later.
constexpr long long kMaxMagnitude = 1'000'000;

}  // namespace

std::optional<int> ParseNumber(std::string_view text) {
  text = Trim(text);
  // from_chars accepts a leading minus but not a plus, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "12px" is rejected rather than read as 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Checked while the value is still a long long, so the cast to int cannot lose digits.
  if (value > kMaxMagnitude || value < -kMaxMagnitude) return std::nullopt;
  return static_cast<int>(value);
}

Insets ParseBox(std::string_view text) {
  int values[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && !text.empty(); ++i) {
    const size_t comma = text.find(',');
    // Without a comma the count is npos and the piece is all that remains. An empty piece still
    // takes its place: "5,,7" gives 5, 0, 7, 0.
    values[i] = ParseNumber(text.substr(0, comma)).value_or(0);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return {values[0], values[1], values[2], values[3]};
}

std::optional<std::pair<int, int>> ParsePair(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto a = ParseNumber(text.substr(0, comma));
  // Everything after the first comma belongs to the second number, so "1,2,3" fails on "2,3".
  const auto b = ParseNumber(text.substr(comma + 1));
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

std::optional<Length> ParseLength(std::string_view text) {
  text = Trim(text);
  if (text == "stretch") return Length::Stretch();
  if (text == "auto") return Length::Auto();
  const auto n = ParseNumber(text);
  // Zero is a valid fixed length, but a negative one is refused even though ParseNumber accepts
  // it.
  if (!n || *n < 0) return std::nullopt;
  return Length::Fixed(*n);
}

std::optional<Argb> ParseColour(std::string_view text, const GlobalResources* globals) {
  text = Trim(text);
  if (!text.empty() && text.front() == '#') {
    const std::string_view hex = text.substr(1);
    if (hex.size() != 8) return std::nullopt;
    Argb value = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // Parsing stops at the first character that is no hex digit, so the end test is what rejects
    // "#12345G78".
    if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
    return value;
  }
  if (globals != nullptr) return globals->Colour(text);
  return std::nullopt;
}

bool ParseFlag(std::string_view text) { return text == "true"; }

namespace {

void ApplyImageKey(ImageSpec& spec, std::string_view key, std::string_view value) {
  if (key == "file" || key == "res") {
    spec.file = std::string(value);
  } else if (key == "source") {
    spec.source = BoxToRect(ParseBox(value));
  } else if (key == "dest") {
    spec.dest = BoxToRect(ParseBox(value));
  } else if (key == "corner") {
    spec.corner = ParseBox(value);
  } else if (key == "fade") {
    const int fade = ParseNumber(value).value_or(255);
    // Clamped to the opacity range: 300 becomes 255 and -5 becomes 0.
    spec.fade = fade < 0 ? 0 : (fade > 255 ? 255 : fade);
  } else if (key == "xtiled") {
    spec.xTiled = ParseFlag(value);
  } else if (key == "ytiled") {
    spec.yTiled = ParseFlag(value);
  } else if (key == "destscale") {
    spec.destScale = ParseFlag(value);
  }
}

}  // namespace

ImageSpec ParseImage(std::string_view text) {
  ImageSpec spec;
  // Without an equals sign directly followed by a quote the text is a bare name, so a file name
  // may itself contain an equals sign.
  if (text.find("='") == std::string_view::npos) {
    spec.file = std::string(Trim(text));
    return spec;
  }
  std::string_view rest = text;
  while (true) {
    rest = Trim(rest);
    if (rest.empty()) break;
    const size_t eq = rest.find('=');
    if (eq == std::string_view::npos) break;
    const std::string_view key = Trim(rest.substr(0, eq));
    rest.remove_prefix(eq + 1);
    rest = Trim(rest);
    // Pairs read before this point stay applied; an unquoted value ends the reading.
    if (rest.empty() || rest.front() != '\'') break;
    rest.remove_prefix(1);
    const size_t close = rest.find('\'');
    if (close == std::string_view::npos) break;  // unterminated: this pair is not applied
    // The value goes on exactly as quoted, so blanks, commas and equals signs inside it do not
    // split the pair.
    ApplyImageKey(spec, key, rest.substr(0, close));
    rest.remove_prefix(close + 1);
  }
  return spec;
}

}  // namespace toolkit
