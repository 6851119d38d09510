#pragma once

#include <cairo.h>

#include "toolkit/geometry/geometry.h"
#include "toolkit/paint/colour.h"

namespace toolkit {

// A rectangle path with elliptical corners of radii rx, ry (0: square corners).
void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry);

void FillRoundedRect(cairo_t* cr, const Rect& r, int rx, int ry, Argb colour);

// A border inside `r`: `widths` per side, or one rounded stroke when radii are given and all
// sides share one width.
void DrawBorder(cairo_t* cr, const Rect& r, const Insets& widths, int rx, int ry, Argb colour);

}  // namespace toolkit
