#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// The language's string table ("gdstrings.ini" in the language folder): `key=value` lines,
// optional `[section]` lines and `;` comments. A skin without one simply has no table.
//
// Layouts name a text by key: an attribute value written "%{key}" stands for the table's text of
// that key, so one layout serves every language. A value of any other form is a text as it
// stands.
class StringTable {
 public:
  void LoadFromIni(std::string_view text);
  std::optional<std::string> Find(std::string_view key) const;
  // The key a "%{key}" value names; nothing for a value of any other form.
  static std::optional<std::string_view> KeyOf(std::string_view value);
  // What an attribute value stands for: the table's text for "%{key}", else the value itself (a
  // key the table lacks stays visible as written, so that the gap shows).
  std::string Resolve(std::string_view value) const;
  // Every key, in order.
  std::vector<std::string> keys() const;
  bool empty() const { return strings_.empty(); }
  size_t size() const { return strings_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> strings_;
};

}  // namespace toolkit
