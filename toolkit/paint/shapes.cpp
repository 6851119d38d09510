/*
 * Builds, fills and strokes rectangles with square or elliptical corners. Both drawing functions
 * set the colour between save and restore, so the caller's source and line width survive; the path
 * is consumed by the fill or stroke.
 */
#include "toolkit/paint/shapes.h"

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {
void SetColour(cairo_t* cr, Argb c) { cairo_set_source_rgba(cr, RedOf(c), GreenOf(c), BlueOf(c), AlphaOf(c)); }
}  // namespace

void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  // Radii stop at half the side, where opposite corners meet: a width of 40 turns a radius of 30
  // into 20.
  rx = std::min(rx, w / 2.0);
  ry = std::min(ry, h / 2.0);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Without a new sub-path cairo would draw a line from the current point to the first arc.
  cairo_new_sub_path(cr);
  cairo_save(cr);
  // Each corner is a unit circle arc stretched to the radii. Restoring the matrix after it keeps a
  // later stroke's width unscaled.
  cairo_translate(cr, x + w - rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, -M_PI / 2, 0);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, M_PI / 2);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, M_PI / 2, M_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, M_PI, 3 * M_PI / 2);
  cairo_restore(cr);
  cairo_close_path(cr);
}

void FillRoundedRect(cairo_t* cr, const Rect& r, int rx, int ry, Argb colour) {
  if (r.IsEmpty()) return;
  cairo_save(cr);
  RoundedRectPath(cr, r.left, r.top, r.width(), r.height(), rx, ry);
  SetColour(cr, colour);
  cairo_fill(cr);
  cairo_restore(cr);
}

void DrawBorder(cairo_t* cr, const Rect& r, const Insets& widths, int rx, int ry, Argb colour) {
  if (r.IsEmpty()) return;
  cairo_save(cr);
  SetColour(cr, colour);
  const bool uniform = widths.left == widths.top && widths.top == widths.right && widths.right == widths.bottom;
  if (uniform && widths.left > 0) {
    // A stroke straddles its path, so the path is inset by half: width 2 on an edge at 0 runs
    // along 1 and covers 0 to 2.
    const double w = widths.left;
    RoundedRectPath(cr, r.left + w / 2, r.top + w / 2, r.width() - w, r.height() - w, rx, ry);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
  } else {
    // The bands overlap at the corners; one fill for all of them keeps a translucent colour from
    // doubling there.
    cairo_rectangle(cr, r.left, r.top, widths.left, r.height());
    cairo_rectangle(cr, r.right - widths.right, r.top, widths.right, r.height());
    cairo_rectangle(cr, r.left, r.top, r.width(), widths.top);
    cairo_rectangle(cr, r.left, r.bottom - widths.bottom, r.width(), widths.bottom);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace toolkit
