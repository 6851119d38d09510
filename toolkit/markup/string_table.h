#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// The language's string table ("gdstrings.ini" in the language folder): `key=value` lines,
// optional `[section]` lines and `;` comments. A skin without one simply has no table.
class StringTable {
 public:
  void LoadFromIni(std::string_view text);
  std::optional<std::string> Find(std::string_view key) const;
  bool empty() const { return strings_.empty(); }
  size_t size() const { return strings_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> strings_;
};

}  // namespace toolkit
