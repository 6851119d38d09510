#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// True when a proxy variable that libcurl reads for `url` is set and not empty: "http_proxy" for
// an http URL; "https_proxy" or "HTTPS_PROXY" for an https URL; "all_proxy" or "ALL_PROXY" for
// either. libcurl then follows the variables (with "no_proxy") by itself.
bool ProxyVariableSet(std::string_view url);

// The proxy the desktop's settings give for `url`, asked of GLib's default GProxyResolver (the
// GNOME settings or libproxy, from glib-networking), as a URL libcurl understands
// ("http://host:port", "socks5://host:port"...). None for "direct", when the desktop names no proxy
// libcurl can speak, or when no answer comes within `timeout` (a proxy auto-configuration script
// may take long to fetch and run).
std::optional<std::string> DesktopProxyFor(std::string_view url, std::chrono::milliseconds timeout);

// The proxy a transfer of `url` is given explicitly: none when a proxy variable is set (libcurl
// reads it), otherwise the desktop's.
std::optional<std::string> ProxyFor(std::string_view url, std::chrono::milliseconds timeout);

}  // namespace net
