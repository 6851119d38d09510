#include "sys/log/log_redaction.h"

#include <array>

#include "platform/ascii_case.h"

namespace sys {
namespace {

constexpr std::string_view kHidden = "***";

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Ends the authority part of a URL (or of a proxy written without a scheme).
bool EndsAuthority(char c) {
  return c == '/' || c == '?' || c == '#' || c == ' ' || c == '\t' || c == '\'' || c == '"' || c == '\r' ||
         c == '\n' || c == '>' || c == ')' || c == ',' || c == ';';
}

// "scheme://user:password@host" -> "scheme://***@host", for every URL in the text.
std::string HideUserInfo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t marker = text.find("://", i);
    if (marker == std::string_view::npos || marker == 0 || !IsSchemeChar(text[marker - 1])) {
      const std::size_t end = marker == std::string_view::npos ? text.size() : marker + 3;
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    out.append(text.substr(i, marker + 3 - i));
    std::size_t authorityEnd = marker + 3;
    while (authorityEnd < text.size() && !EndsAuthority(text[authorityEnd])) ++authorityEnd;
    const std::string_view authority = text.substr(marker + 3, authorityEnd - marker - 3);
    // The last "@" ends the user information: a password may hold one of its own.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      out.append(kHidden);
      out.append(authority.substr(at));
    } else {
      out.append(authority);
    }
    i = authorityEnd;
  }
  return out;
}

// "Authorization: Basic abc" -> "Authorization: ***" up to the end of its line.
std::string HideAuthorizationValues(std::string text) {
  static constexpr std::array<std::string_view, 2> kNames = {"proxy-authorization:", "authorization:"};
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t found = std::string::npos;
    std::size_t nameLength = 0;
    for (std::size_t i = from; i < text.size() && found == std::string::npos; ++i) {
      for (const std::string_view name : kNames) {
        if (platform::StartsWithIgnoreAsciiCase(std::string_view(text).substr(i), name)) {
          found = i;
          nameLength = name.size();
          break;
        }
      }
    }
    if (found == std::string::npos) break;
    std::size_t valueStart = found + nameLength;
    while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t')) ++valueStart;
    std::size_t valueEnd = text.find_first_of("\r\n", valueStart);
    if (valueEnd == std::string::npos) valueEnd = text.size();
    if (valueEnd > valueStart) text.replace(valueStart, valueEnd - valueStart, kHidden);
    from = valueStart + (valueEnd > valueStart ? kHidden.size() : 0);
    if (from <= found) from = found + nameLength;
  }
  return text;
}

}  // namespace

std::string RedactSecrets(std::string_view text, std::span<const std::string> secrets) {
  std::string out = HideAuthorizationValues(HideUserInfo(text));
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + kHidden.size())) {
      out.replace(at, secret.size(), kHidden);
    }
  }
  return out;
}

}  // namespace sys
