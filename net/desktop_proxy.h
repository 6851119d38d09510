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

// The proxy the desktop's settings give for `url`, asked of GLib's default GProxyResolver (the
// GNOME settings or libproxy, from glib-networking), as a URL libcurl understands
// ("http://host:port", "socks5://host:port"...). None for "direct", when the desktop names no proxy
// libcurl can speak, or when no answer comes within `timeout` (a proxy auto-configuration script
// may take long to fetch and run).
std::optional<std::string> DesktopProxyFor(std::string_view url, std::chrono::milliseconds timeout);

// The proxy a transfer of `url` is given explicitly: none when a proxy variable is set (libcurl
// reads it), otherwise the desktop's. "no_proxy" still applies to it: libcurl reads that variable
// for an explicit proxy too.
std::optional<std::string> ProxyFor(std::string_view url, std::chrono::milliseconds timeout);

}  // namespace net
