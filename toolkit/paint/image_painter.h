#pragma once

#include <cairo.h>

#include "toolkit/geometry/geometry.h"
#include "toolkit/paint/image_value.h"
#include "toolkit/paint/skin_image.h"

namespace toolkit {

// Draws `image` as `spec` describes it inside `box` (window pixels): the source part of the file
// (default: all of it) into the dest part of the box (default: all of it), as a nine-grid when a
// corner is given, the middle stretched or tiled, at its fade opacity. `scalePercent` scales
// dest and the on-screen corner widths; source and corner are layout pixels of the picture, taken
// times the image's pixel ratio, so an "@2x" picture fills the same place at twice the detail.
void DrawImage(cairo_t* cr, const SkinImage& image, const ImageSpec& spec, const Rect& box, int scalePercent);

// MulDiv-style scaling of a logical pixel value, rounding half away from zero.
int ScaleValue(int value, int scalePercent);

}  // namespace toolkit
