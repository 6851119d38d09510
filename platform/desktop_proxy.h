#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The proxies the desktop's settings give for `url`, best first, as GLib's default
// GProxyResolver answers (glib-networking: the GNOME settings when XDG_CURRENT_DESKTOP names GNOME,
// libproxy elsewhere): URLs such as "http://host:port", "socks://host:port", and "direct://" for
// no proxy. None when the desktop gives no answer within `timeout` (an automatic configuration
// script may take long to fetch and run) or the lookup fails.
std::optional<std::vector<std::string>> DesktopProxiesFor(std::string_view url, std::chrono::milliseconds timeout);

}  // namespace platform
