#include "net/request_proxy.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "platform/desktop_proxy.h"

namespace net {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The desktop's proxy URL as libcurl names it. GLib's "socks" is any version; version 5 is what
// such proxies speak today.
std::optional<std::string> ForCurl(std::string_view proxy) {
  struct Scheme {
    std::string_view desktop;
    std::string_view curl;
  };
  constexpr std::array<Scheme, 6> kSchemes = {{
      {"http://", "http://"},
      {"https://", "https://"},
      {"socks5://", "socks5://"},
      {"socks4a://", "socks4a://"},
      {"socks4://", "socks4://"},
      {"socks://", "socks5://"},
  }};
  for (const Scheme& scheme : kSchemes) {
    if (proxy.starts_with(scheme.desktop)) {
      return std::string(scheme.curl) + std::string(proxy.substr(scheme.desktop.size()));
    }
  }
  return std::nullopt;
}

}  // namespace

bool ProxyVariableSet() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (IsSet(name)) return true;
  }
  return false;
}

std::optional<std::string> DesktopProxyFor(std::string_view url, std::chrono::milliseconds timeout) {
  const std::optional<std::vector<std::string>> proxies = platform::DesktopProxiesFor(url, timeout);
  if (!proxies) return std::nullopt;
  // The first usable entry wins; "direct://" first means no proxy for this URL.
  for (const std::string& proxy : *proxies) {
    if (proxy.starts_with("direct://")) return std::nullopt;
    if (std::optional<std::string> usable = ForCurl(proxy)) return usable;
  }
  return std::nullopt;
}

std::optional<std::string> ProxyFor(std::string_view url, std::chrono::milliseconds timeout) {
  if (ProxyVariableSet()) return std::nullopt;
  return DesktopProxyFor(url, timeout);
}

}  // namespace net
