#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sys {

// `text` with every secret a log line could carry replaced by "***":
//   - the user information of a URL ("http://user:password@proxy:3128" keeps only "http://***@proxy:3128");
//   - the value of an Authorization or Proxy-Authorization header, wherever the header name
//     appears in the text (a request's header lines, libcurl's trace);
//   - each of `secrets` (non-empty texts known to be secret, such as a signing key), verbatim.
// The one place that knows these shapes: the run log passes every line through it.
std::string RedactSecrets(std::string_view text, std::span<const std::string> secrets = {});

}  // namespace sys
