/*
 * Copies the process environment and looks up variables in such a copy, so later changes to the
 * process do not show in it.
 */
#include "sys/process/environment.h"

extern char** environ;

namespace sys {

Environment Environment::OfThisProcess() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return Environment(std::move(entries));
}

std::optional<std::string_view> Environment::Get(std::string_view name) const {
  for (const std::string& entry : entries_) {
    const std::string_view text(entry);
    // Requiring "=" right after the name keeps "DISPLAY" from matching "DISPLAY_X=1". The returned
    // view points into entries_ and is valid only as long as that entry.
    if (text.size() > name.size() && text.substr(0, name.size()) == name && text[name.size()] == '=') {
      return text.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

}  // namespace sys
