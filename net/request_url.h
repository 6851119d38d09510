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

// Where a URL's connection goes: its host (brackets kept around an IPv6 literal) and its port,
// the scheme's own (443 for https, 80 for http) when none is written.
struct UrlEndpoint {
  std::string host;
  int port = 0;
};

// The endpoint of an "https://" or "http://" URL; none for another scheme, an empty host or a port
// that is not a number from 1 to 65535.
std::optional<UrlEndpoint> EndpointOf(std::string_view url);

// True when `host` is an address (dotted IPv4, or an IPv6 literal in brackets), not a name.
bool IsAddressLiteral(std::string_view host);

}  // namespace net
