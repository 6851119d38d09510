/*
 * Takes URLs apart by plain text search, with no decoding and no network access. EndpointOf yields
 * a host and port, and IsAddressLiteral tells whether such a host is already an address; both rely
 * on an IPv6 host keeping its square brackets.
 */
#include "net/request_url.h"

#include <arpa/inet.h>

#include <charconv>

namespace net {

std::string WithDefaultScheme(std::string_view url) {
  if (url.find("http://") != std::string_view::npos || url.find("https://") != std::string_view::npos) {
    return std::string(url);
  }
  return "http://" + std::string(url);
}

std::optional<std::string> HostLine(std::string_view url) {
  const std::size_t first = url.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view trimmed = url.substr(first, url.find_last_not_of(' ') - first + 1);
  const std::size_t scheme = trimmed.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  const std::string_view rest = trimmed.substr(scheme + 3);
  return "Host: " + std::string(rest.substr(0, rest.find('/')));
}

std::optional<UrlEndpoint> EndpointOf(std::string_view url) {
  UrlEndpoint endpoint;
  std::string_view rest;
  if (url.starts_with("https://")) {
    endpoint.port = 443;
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    endpoint.port = 80;
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information ends at the last '@', so "u:p@h:81" leaves "h:81" and the colon inside it is
  // not taken for the port's.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  // Brackets come first because an IPv6 address has colons of its own: "[::1]:8443" gives host
  // "[::1]" and port "8443".
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  // An empty port, as in "h:", keeps the scheme's default.
  if (!port.empty()) {
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The end check refuses trailing text such as "80x"; a number too large for int sets the
    // error.
    if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) return std::nullopt;
    endpoint.port = number;
  }
  endpoint.host = std::string(host);
  return endpoint;
}

bool IsAddressLiteral(std::string_view host) {
  if (host.starts_with('[') && host.ends_with(']')) {
    in6_addr address{};
    // inet_pton needs a terminated string, hence the copy, and returns 1 only for a valid address.
    return ::inet_pton(AF_INET6, std::string(host.substr(1, host.size() - 2)).c_str(), &address) == 1;
  }
  in_addr address{};
  return ::inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

}  // namespace net
