#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace platform {

// One iconv conversion descriptor, closed on destruction.
class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from);
  ~IconvConverter();
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `input`. Where a sequence cannot be converted (or is cut off at the end),
  // `replacement` is appended and conversion goes on after `skip(input, offset)` bytes.
  template <typename Skip>
  std::string Convert(std::string_view input, std::string_view replacement, Skip skip);

 private:
  // Converts as much as it can; returns the errno of the stop (0 when all was converted).
  int ConvertSome(std::string_view input, std::size_t& consumed, std::string& out);

  iconv_t cd_;
};

template <typename Skip>
std::string IconvConverter::Convert(std::string_view input, std::string_view replacement, Skip skip) {
  std::string out;
  if (!valid()) return out;
  std::size_t pos = 0;
  while (pos < input.size()) {
    std::size_t consumed = 0;
    const int error = ConvertSome(input.substr(pos), consumed, out);
    pos += consumed;
    if (error == 0) break;
    out.append(replacement);
    pos += skip(input, pos);
  }
  return out;
}

}  // namespace platform
