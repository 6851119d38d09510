#include "sys/text.h"

#include "platform/text_codec.h"

namespace sys {

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> pieces;
  if (delimiter.empty() || text.find(delimiter) == std::string_view::npos) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (std::size_t at = text.find(delimiter); at != std::string_view::npos; at = text.find(delimiter, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string ToAnsi(std::string_view text) { return platform::Utf8ToGbk(text); }

std::string FromAnsi(std::string_view ansi) { return platform::GbkToUtf8(ansi); }

std::string Utf8ToWide(std::string_view bytes) { return platform::SanitizeUtf8(bytes); }

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

}  // namespace sys
