#include "toolkit/paint/image_painter.h"

#include <algorithm>

#include "toolkit/paint/cairo_ptr.h"

namespace toolkit {

// The half is added away from zero before the division truncates: 5 at 150% is 750, then 800 / 100
// = 8, and -5 gives -8. The product is 64-bit so that it cannot overflow.
int ScaleValue(int value, int scalePercent) {
  if (scalePercent == 100) return value;
  const long long product = static_cast<long long>(value) * scalePercent;
  const long long rounded = product >= 0 ? (product + 50) / 100 : (product - 50) / 100;
  return static_cast<int>(rounded);
}

namespace {

// One cell of the nine-grid: part `src` of the image drawn into `dst`.
void DrawCell(cairo_t* cr, cairo_surface_t* image, const Rect& src, const Rect& dst, bool xTiled, bool yTiled) {
  if (src.IsEmpty() || dst.IsEmpty()) return;
  if (!xTiled && !yTiled && src.width() == dst.width() && src.height() == dst.height()) {
    // Pixel for pixel: the image itself, moved and clipped. Drawn through the same surface every
    // time, it is handed to the display server once and kept there, where a part cut out anew
    // for every paint would be sent again each time.
    cairo_save(cr);
    cairo_rectangle(cr, dst.left, dst.top, dst.width(), dst.height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, dst.left - src.left, dst.top - src.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    return;
  }
  // A sub-surface with padded edges keeps bilinear filtering from pulling in the neighbouring
  // state of a strip image.
  SurfacePtr part(cairo_surface_create_for_rectangle(image, src.left, src.top, src.width(), src.height()));
  const double sx = xTiled ? 1.0 : static_cast<double>(dst.width()) / src.width();
  const double sy = yTiled ? 1.0 : static_cast<double>(dst.height()) / src.height();
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dst.width(), dst.height());
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, part.get(), 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_extend(pattern, (xTiled || yTiled) ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  if (sx == 1.0 && sy == 1.0) cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

void DrawImage(cairo_t* cr, const SkinImage& skinImage, const ImageSpec& spec, const Rect& box, int scalePercent) {
  cairo_surface_t* image = skinImage.surface;
  if (image == nullptr || spec.fade <= 0) return;
  const int ratio = std::max(1, skinImage.pixelRatio);
  const int imageWidth = cairo_image_surface_get_width(image);
  const int imageHeight = cairo_image_surface_get_height(image);
  Rect src{0, 0, imageWidth, imageHeight};
  if (spec.source) {
    const Rect s = *spec.source;
    src = {s.left * ratio, s.top * ratio, s.right * ratio, s.bottom * ratio};
  }
  src = src.Intersect({0, 0, imageWidth, imageHeight});
  if (src.IsEmpty()) return;

  Rect dst = box;
  if (spec.dest) {
    const Rect d = *spec.dest;
    const int s = spec.destScale ? scalePercent : 100;
    // All edges count from the box's left top corner, the right and bottom ones too.
    dst = {box.left + ScaleValue(d.left, s), box.top + ScaleValue(d.top, s), box.left + ScaleValue(d.right, s),
           box.top + ScaleValue(d.bottom, s)};
  }
  if (dst.IsEmpty()) return;

  // Corners never take more than the part they border, in the image or on the screen.
  Insets sc{spec.corner.left * ratio, spec.corner.top * ratio, spec.corner.right * ratio, spec.corner.bottom * ratio};
  // The left corner is served first: with 8 and 8 in a source 10 wide, left keeps 8 and right gets
  // 2.
  sc.left = std::clamp(sc.left, 0, src.width());
  sc.right = std::clamp(sc.right, 0, src.width() - sc.left);
  sc.top = std::clamp(sc.top, 0, src.height());
  sc.bottom = std::clamp(sc.bottom, 0, src.height() - sc.top);
  // A corner of 4 layout pixels in a ratio 2 image is 8 image pixels; at 150% that is 12 / 2 = 6
  // on screen.
  const auto onScreen = [&](int imagePixels) { return ScaleValue(imagePixels, scalePercent) / ratio; };
  Insets dc{onScreen(sc.left), onScreen(sc.top), onScreen(sc.right), onScreen(sc.bottom)};
  // Corners too wide for the box shrink in proportion: 12 and 8 in a width of 10 become 10 * 12 /
  // 20 = 6 and the remaining 4.
  if (dc.left + dc.right > dst.width()) {
    const int total = dc.left + dc.right;
    dc.left = dst.width() * dc.left / total;
    dc.right = dst.width() - dc.left;
  }
  if (dc.top + dc.bottom > dst.height()) {
    const int total = dc.top + dc.bottom;
    dc.top = dst.height() * dc.top / total;
    dc.bottom = dst.height() - dc.top;
  }

  const bool faded = spec.fade < 255;
  // The cells are composed in a group first, so the opacity is applied once to the finished
  // picture.
  if (faded) cairo_push_group(cr);
  const int sxs[4] = {src.left, src.left + sc.left, src.right - sc.right, src.right};
  const int sys[4] = {src.top, src.top + sc.top, src.bottom - sc.bottom, src.bottom};
  const int dxs[4] = {dst.left, dst.left + dc.left, dst.right - dc.right, dst.right};
  const int dys[4] = {dst.top, dst.top + dc.top, dst.bottom - dc.bottom, dst.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const bool middleX = col == 1;
      const bool middleY = row == 1;
      DrawCell(cr, image, {sxs[col], sys[row], sxs[col + 1], sys[row + 1]},
               {dxs[col], dys[row], dxs[col + 1], dys[row + 1]}, middleX && spec.xTiled, middleY && spec.yTiled);
    }
  }
  if (faded) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, spec.fade / 255.0);
  }
}

}  // namespace toolkit
