#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

#include "toolkit/geometry/geometry.h"
#include "toolkit/paint/colour.h"
#include "toolkit/paint/font_description.h"

namespace toolkit {

enum class TextHAlign { kLeft, kCenter };
enum class TextVAlign { kTop, kCenter };

struct TextStyle {
  FontSpec font;
  int scalePercent = 100;
  Argb colour = 0xff000000;
  TextHAlign hAlign = TextHAlign::kLeft;
  TextVAlign vAlign = TextVAlign::kTop;
  bool singleLine = true;   // false: wrap at the box width
  bool endEllipsis = false; // single line cut with "…" when too long (else clipped)
};

// Text set with pango in the skin's fonts. Measuring and drawing share one set of font options
// (greyscale antialiasing, slight hinting, unhinted metrics) so a measured size is the drawn size
// on every host.

// The size of the text's logical extents, rounded up to whole pixels. `wrapWidth` > 0 wraps
// multi-line text at that width.
Size MeasureText(std::string_view text, const TextStyle& style, int wrapWidth = -1);

// Draws the text into `box` (already less the text padding), clipped to it.
void DrawText(cairo_t* cr, std::string_view text, const Rect& box, const TextStyle& style);

// The pango family list a font face resolves to ("system" becomes the CJK face).
std::string ResolveFamily(std::string_view face);

}  // namespace toolkit
