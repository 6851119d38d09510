#include "platform/text_codec.h"

#include "platform/iconv_converter.h"
#include "platform/utf8.h"

namespace platform {

std::string Utf8ToGbk(std::string_view utf8) {
  IconvConverter converter("GBK", "UTF-8");
  // Skip the whole character GBK cannot hold, or the ill-formed bytes, so one "?" stands for it.
  return converter.Convert(utf8, "?", [](std::string_view in, std::size_t pos) {
    const std::size_t n = Utf8SequenceLength(in, pos);
    return n != 0 ? n : Utf8InvalidSubpartLength(in, pos);
  });
}

std::string GbkToUtf8(std::string_view gbk) {
  IconvConverter converter("UTF-8", "GBK");
  // Skip only the offending byte: the next one may be plain ASCII that must survive.
  return converter.Convert(gbk, kReplacementCharacter, [](std::string_view, std::size_t) { return std::size_t{1}; });
}

std::string SanitizeUtf8(std::string_view bytes) {
  const std::size_t end = bytes.find('\0');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t n = Utf8SequenceLength(bytes, pos);
    if (n != 0) {
      out.append(bytes.substr(pos, n));
      pos += n;
    } else {
      out.append(kReplacementCharacter);
      pos += Utf8InvalidSubpartLength(bytes, pos);
    }
  }
  return out;
}

}  // namespace platform
