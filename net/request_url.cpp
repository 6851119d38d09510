#include "net/request_url.h"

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

}  // namespace net
