#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// Where the toolkit reads layouts, the global file and images from: a skin archive in the
// application, a folder in tests and tools. Paths arrive normalised (see skin_path.h): "/"
// separators, no "." or empty segments. Lookups happen on the UI thread only.
class SkinSource {
 public:
  virtual ~SkinSource() = default;
  // The whole content of the entry, or nothing when there is no such entry or it cannot be read.
  virtual std::optional<std::string> Read(std::string_view normalizedPath) = 0;
};

}  // namespace toolkit
