#pragma once

#include <cairo.h>

namespace toolkit {

// A decoded skin picture and how many of its pixels make one pixel of the layouts: 1 for the
// pictures the layouts name, 2 for their "@2x" twins drawn for high-density displays. Source
// parts and corners of image values are written in layout pixels and taken times the ratio.
struct SkinImage {
  cairo_surface_t* surface = nullptr;  // owned by the image cache
  int pixelRatio = 1;

  explicit operator bool() const { return surface != nullptr; }
};

}  // namespace toolkit
