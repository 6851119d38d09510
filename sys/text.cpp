/*
 * Splits text at a delimiter, converts between UTF-8 and GBK, and repairs ill-formed UTF-8. The
 * two GBK conversions give the converter a replacement and a callback that returns how many input
 * bytes to skip where conversion fails. Utf8ToWide walks the bytes itself, with the same two
 * length helpers that ToAnsi uses.
 */
#include "sys/text.h"

#include "platform/iconv_converter.h"
#include "platform/utf8.h"

namespace sys {

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> pieces;
  // An empty delimiter would match at every position without moving start, so the loop below would
  // never end.
  if (delimiter.empty() || text.find(delimiter) == std::string_view::npos) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (std::size_t at = text.find(delimiter); at != std::string_view::npos; at = text.find(delimiter, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  // "a,,b," split at "," gives "a", "" and "b": nothing is left after the last comma, so no piece
  // is added.
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string ToAnsi(std::string_view text) {
  platform::IconvConverter converter("GBK", "UTF-8");
  // Skip the whole character GBK cannot hold, or the ill-formed bytes, so one "?" stands for it.
  return converter.Convert(text, "?", [](std::string_view in, std::size_t pos) {
    const std::size_t n = platform::Utf8SequenceLength(in, pos);
    return n != 0 ? n : platform::Utf8InvalidSubpartLength(in, pos);
  });
}

std::string FromAnsi(std::string_view ansi) {
  platform::IconvConverter converter("UTF-8", "GBK");
  // Skip only the offending byte: the next one may be plain ASCII that must survive.
  return converter.Convert(ansi, platform::kReplacementCharacter,
                           [](std::string_view, std::size_t) { return std::size_t{1}; });
}

std::string Utf8ToWide(std::string_view bytes) {
  const std::size_t end = bytes.find('\0');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::string out;
  // Only a first estimate: a single bad byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t n = platform::Utf8SequenceLength(bytes, pos);
    // Zero means that no well-formed sequence starts at pos.
    if (n != 0) {
      out.append(bytes.substr(pos, n));
      pos += n;
    } else {
      out.append(platform::kReplacementCharacter);
      pos += platform::Utf8InvalidSubpartLength(bytes, pos);
    }
  }
  return out;
}

}  // namespace sys
