#include "platform/iconv_converter.h"

#include <cerrno>

namespace platform {

IconvConverter::IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

IconvConverter::~IconvConverter() {
  if (valid()) iconv_close(cd_);
}

int IconvConverter::ConvertSome(std::string_view input, std::size_t& consumed, std::string& out) {
  // iconv keeps no shift state for these encodings, but reset it anyway so a previous error
  // cannot leak into this run.
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char buffer[4096];
  for (;;) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof(buffer);
    const std::size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
    const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
    out.append(buffer, sizeof(buffer) - outLeft);
    consumed = input.size() - inLeft;
    if (error == E2BIG) continue;
    if (error == 0 && inLeft != 0) continue;
    // EILSEQ: an unconvertible sequence; EINVAL: one cut off at the end of the input.
    return error == 0 ? 0 : (error == EINVAL ? EILSEQ : error);
  }
}

}  // namespace platform
