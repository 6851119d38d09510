#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

// The URL a GET requests: unchanged when "http://" or "https://" occurs anywhere in it, otherwise
// with "http://" in front (a host and path written without a scheme).
std::string WithDefaultScheme(std::string_view url);

// The Host line sent with a GET: "Host: " and the text after the first "://" of the URL with
// surrounding spaces removed, up to the next "/" (port included). None when there is no "://".
std::optional<std::string> HostLine(std::string_view url);

}  // namespace net
