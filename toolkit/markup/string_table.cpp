/*
 * Reads key and text lines into a sorted map and swaps attribute values that name a key for their
 * text. Section lines are skipped, so keys of all sections share one namespace.
 */
#include "toolkit/markup/string_table.h"

namespace toolkit {
namespace {
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
}  // namespace

void StringTable::LoadFromIni(std::string_view text) {
  // Left in place, the byte order mark would become part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[') continue;
    // The first equals sign splits the line, so "a=b=c" gives key "a" and text "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    if (key.empty()) continue;
    // A repeated key takes the later text, also across calls; an empty text is stored.
    strings_[std::string(key)] = std::string(TrimBlanks(line.substr(eq + 1)));
  }
}

std::optional<std::string> StringTable::Find(std::string_view key) const {
  const auto it = strings_.find(key);
  if (it == strings_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> StringTable::keys() const {
  std::vector<std::string> out;
  out.reserve(strings_.size());
  for (const auto& entry : strings_) out.push_back(entry.first);
  return out;
}

std::optional<std::string_view> StringTable::KeyOf(std::string_view value) {
  // Four characters is the shortest form with a key in it: "%{}" has three and is plain text.
  if (value.size() < 4 || !value.starts_with("%{") || !value.ends_with("}")) return std::nullopt;
  // For "%{ok}", 5 - 3 leaves the two characters after the brace. The view points into `value` and
  // must not outlive it.
  return value.substr(2, value.size() - 3);
}

std::string StringTable::Resolve(std::string_view value) const {
  if (const auto key = KeyOf(value)) {
    if (auto text = Find(*key)) return std::move(*text);
  }
  return std::string(value);
}

}  // namespace toolkit
