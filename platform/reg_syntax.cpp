/*
 * Turns the text of one registry hive into a RegDocument and back. ParseRegText goes line by line:
 * the header must come first, a section line sets the current key, and value lines are stored
 * under that key. Parsing is all or nothing, so one bad line gives the caller nullopt. TakeQuoted
 * and AppendQuoted are a pair: an escape that one writes the other must read back, so change them
 * together.
 */
#include "platform/reg_syntax.h"

#include "platform/ascii_case.h"
#include "platform/utf8.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads one quoted string at the start of `s` and removes it from `s`.
std::optional<std::string> TakeQuoted(std::string_view& s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  std::size_t i = 1;
  for (; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      out.push_back(s[i]);
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'x': {
        // Both digits must be there before they are read. "\x1f" gives high 1 and low 15, so byte
        // 1 * 16 + 15 = 31; i then rests on the second digit and the loop steps past it.
        if (i + 2 >= s.size()) return std::nullopt;
        const int high = HexDigit(s[i + 1]);
        const int low = HexDigit(s[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  if (i >= s.size()) return std::nullopt;
  // Leaves `s` just after the closing quote, so that ParseValue can check what follows: the "=" or
  // the end of the line.
  s.remove_prefix(i + 1);
  return out;
}

std::optional<std::string> ParseSection(std::string_view line, std::string_view root) {
  if (line.size() < 2 || line.back() != ']') return std::nullopt;
  const std::string_view name = line.substr(1, line.size() - 2);
  if (!StartsWithIgnoreAsciiCase(name, root)) return std::nullopt;
  std::string_view path = name.substr(root.size());
  if (!path.empty()) {
    // The name must end with the root or go on with "\", so "[HKEY_CURRENT_USERS]" is refused; the
    // root with only a trailing "\" is refused too.
    if (path.front() != '\\') return std::nullopt;
    path.remove_prefix(1);
    if (path.empty()) return std::nullopt;
  }
  if (!IsValidKeyPath(path)) return std::nullopt;
  return std::string(path);
}

bool ParseValue(std::string_view line, RegDocument& document, const std::string& key) {
  std::string name;
  if (!line.empty() && line.front() == '@') {
    line.remove_prefix(1);
  } else {
    auto quoted = TakeQuoted(line);
    if (!quoted) return false;
    name = std::move(*quoted);
  }
  line = Trim(line);
  if (line.empty() || line.front() != '=') return false;
  line = Trim(line.substr(1));
  auto data = TakeQuoted(line);
  if (!data || !Trim(line).empty()) return false;
  document.SetValue(key, name, *data);
  return true;
}

void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // Sequences of several bytes are copied whole. A byte that starts no valid sequence is escaped
    // alone, 0xFF as "\xff", and the next byte is looked at afresh.
    const std::size_t n = Utf8SequenceLength(text, pos);
    if (n > 1) {
      out.append(text.substr(pos, n));
      pos += n;
      continue;
    }
    ++pos;
    switch (byte) {
      case '\\': out.append("\\\\"); break;
      case '"': out.append("\\\""); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (n == 1 && byte >= 0x20 && byte != 0x7F) {
          out.push_back(static_cast<char>(byte));
        } else {
          out.append("\\x");
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

std::optional<RegDocument> ParseRegText(std::string_view text, std::string_view root) {
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  if (!IsValidUtf8(text)) return std::nullopt;
  RegDocument document;
  bool sawHeader = false;
  // Unset until the first section, so a value line before it makes the parse fail.
  std::optional<std::string> key;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a line break `end` is npos and the rest of the text is the last line. Trim also
    // takes off "\r", so files with CRLF line ends parse.
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (!sawHeader) {
      if (line != kHeader) return std::nullopt;
      sawHeader = true;
    } else if (line.front() == '[') {
      key = ParseSection(line, root);
      if (!key) return std::nullopt;
      document.FindOrAddKey(*key);
    } else if (!key || !ParseValue(line, document, *key)) {
      return std::nullopt;
    }
  }
  // Text with nothing but blank lines and comments gets here without a header and gives an empty
  // document.
  return document;
}

std::string FormatRegText(const RegDocument& document, std::string_view root) {
  std::string out(kHeader);
  out.append("\n");
  for (const RegKey& key : document.keys()) {
    out.append("\n[").append(root);
    // Key paths are written without escapes, so they must have passed IsValidKeyPath: a line break
    // in one would split the section line.
    if (!key.path.empty()) out.append("\\").append(key.path);
    out.append("]\n");
    for (const RegValue& value : key.values) {
      if (value.name.empty()) {
        out.push_back('@');
      } else {
        AppendQuoted(out, value.name);
      }
      out.push_back('=');
      AppendQuoted(out, value.data);
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace platform
