#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// A process environment as "NAME=value" entries. The installer takes a copy of the one it was
// given before it changes anything for itself (the window toolkit sets GDK_GL for its own first
// frame) and hands that copy to the programs it starts, so the product and the post-install
// programs see the desktop's environment, not the installer's.
class Environment {
 public:
  Environment() = default;
  explicit Environment(std::vector<std::string> entries) : entries_(std::move(entries)) {}

  // A copy of this process's environment as it is now.
  static Environment OfThisProcess();

  // The value of `name`, or nothing when it is not set.
  std::optional<std::string_view> Get(std::string_view name) const;
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

}  // namespace sys
