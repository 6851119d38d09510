#pragma once

#include <cairo.h>

#include "toolkit/geometry.h"
#include "toolkit/markup/image_value.h"

namespace toolkit {

// Draws `image` as `spec` describes it inside `box` (window pixels): the source part of the file
// (default: all of it) into the dest part of the box (default: all of it), as a nine-grid when a
// corner is given, the middle stretched or tiled, at its fade opacity. `scalePercent` scales
// dest and the on-screen corner widths; source and corner stay in image pixels.
void DrawImage(cairo_t* cr, cairo_surface_t* image, const ImageSpec& spec, const Rect& box, int scalePercent);

// MulDiv-style scaling of a logical pixel value, rounding half away from zero.
int ScaleValue(int value, int scalePercent);

}  // namespace toolkit
