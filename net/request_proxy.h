#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// True when one of the proxy variables libcurl reads is set and not empty: "http_proxy",
// "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY". Whoever sets one has chosen the
// environment's proxies: libcurl follows them (with "no_proxy") by itself, and the desktop is not
// asked, not even for a URL whose scheme no variable names (libproxy would read "http_proxy" for
// an https URL, which libcurl never does).
bool ProxyVariableSet();

// The first proxy of the desktop's answer for `url` that libcurl can speak, as libcurl names it
// ("http://host:port", "socks5://host:port"...); none for "direct", no usable proxy, or no answer
// within `timeout`.
std::optional<std::string> DesktopProxyFor(std::string_view url, std::chrono::milliseconds timeout);

// The proxy a transfer of `url` is given explicitly: none when a proxy variable is set (libcurl
// reads it), otherwise the desktop's. "no_proxy" still applies to it: libcurl reads that variable
// for an explicit proxy too.
std::optional<std::string> ProxyFor(std::string_view url, std::chrono::milliseconds timeout);

}  // namespace net
