#pragma once

#include <optional>
#include <string>

#include "toolkit/geometry/geometry.h"

namespace toolkit {

// One image attribute value: which file, which part of it, where in the control and how.
struct ImageSpec {
  std::string file;               // relative to the window's skin folder
  std::optional<Rect> source;     // in image pixels; default the whole image
  std::optional<Rect> dest;       // in control pixels (logical, scaled unless !destScale)
  Insets corner;                  // nine-grid borders, in image pixels
  int fade = 255;                 // opacity 0..255
  bool xTiled = false;
  bool yTiled = false;
  bool destScale = true;

  bool IsEmpty() const { return file.empty(); }
  friend bool operator==(const ImageSpec&, const ImageSpec&) = default;
};

}  // namespace toolkit
