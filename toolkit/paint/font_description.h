#pragma once

#include <string>

namespace toolkit {

// A font as the global file defines it. `size` is the character height in logical pixels.
struct FontSpec {
  std::string face = "system";
  int size = 12;
  bool bold = false;
  bool underline = false;
  bool italic = false;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// The face that stands for "system": a CJK sans-serif face that Debian ships
// (fonts-wqy-microhei), so Chinese text never falls back to boxes.
inline constexpr const char* kSystemFaceName = "WenQuanYi Micro Hei";

}  // namespace toolkit
