#include "toolkit/paint/text_painter.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

#include "toolkit/paint/image_painter.h"

namespace toolkit {
namespace {

struct GObjectDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectDeleter>;

struct FontDescDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct FontOptionsDeleter {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
struct AttrListDeleter {
  void operator()(PangoAttrList* l) const { pango_attr_list_unref(l); }
};

// A context made from a cairo target would otherwise take these options from its surface, and text
// could come out wider than it was measured. Pango copies the options, so they can be freed here.
void ApplyFontOptions(PangoContext* context) {
  std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options.get());
  pango_cairo_context_set_resolution(context, 96.0);
}

// `width` is in window pixels; zero or less means no limit.
void ConfigureLayout(PangoLayout* layout, std::string_view text, const TextStyle& style, int width) {
  std::unique_ptr<PangoFontDescription, FontDescDeleter> desc(pango_font_description_new());
  const std::string family = ResolveFamily(style.font.face);
  pango_font_description_set_family(desc.get(), family.c_str());
  // Size 12 at 150% is 18 pixels. The minimum of 1 catches small sizes that round to 0, such as 1
  // at 20%.
  const int pixels = std::max(1, ScaleValue(style.font.size, style.scalePercent));
  // An absolute size is in pango units per device pixel, not points, so the resolution does not
  // alter it.
  pango_font_description_set_absolute_size(desc.get(), static_cast<double>(pixels) * PANGO_SCALE);
  pango_font_description_set_weight(desc.get(), style.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc.get(), style.font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc.get());

  std::unique_ptr<PangoAttrList, AttrListDeleter> attrs(pango_attr_list_new());
  // The list takes over the attribute, and the layout takes its own reference to the list.
  if (style.font.underline) pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  pango_layout_set_attributes(layout, attrs.get());

  // The length is passed because a string_view need not end in a zero byte.
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  if (style.singleLine) {
    // Line breaks inside the text no longer start a new paragraph.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    // Pango shortens text only against a set width; otherwise the line keeps its natural length
    // and DrawText's clip cuts it.
    if (style.endEllipsis && width > 0) {
      pango_layout_set_width(layout, width * PANGO_SCALE);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else {
      pango_layout_set_width(layout, -1);
    }
  } else {
    pango_layout_set_width(layout, width > 0 ? width * PANGO_SCALE : -1);
    // Breaks between words, and inside a word only when it does not fit on a line by itself.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, style.hAlign == TextHAlign::kCenter ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  }
}

PangoContext* MeasureContext() {
  // One context for measuring, created on first use on the UI thread and kept: pango contexts
  // are cheap to keep and expensive to build per label.
  static GPtr<PangoContext> context = [] {
    // The default font map belongs to pango and is not released here; the new context is ours.
    GPtr<PangoContext> c(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    ApplyFontOptions(c.get());
    return c;
  }();
  return context.get();
}

PangoContext* DrawContext(cairo_t* cr) {
  // Text is drawn with the font options it was measured with, not merged with the target
  // surface's: an X window's surface adds its own glyph rounding, under which pango resolves
  // and loads every face a second time on the first paint (and a drawn text could differ from
  // its measured size). The target's transformation is taken as pango_cairo_update_context
  // would take it, so text stays hinted for the device's pixels.
  static GPtr<PangoContext> context = [] {
    GPtr<PangoContext> c(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    ApplyFontOptions(c.get());
    return c;
  }();
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const PangoMatrix matrix = {m.xx, m.xy, m.yx, m.yy, 0, 0};
  pango_context_set_matrix(context.get(), &matrix);
  return context.get();
}

}  // namespace

std::string ResolveFamily(std::string_view face) {
  if (face.empty() || face == "system") return kSystemFaceName;
  // The named face first; the CJK face after it so Chinese text in a Latin face still has glyphs.
  return std::string(face) + "," + kSystemFaceName;
}

Size MeasureText(std::string_view text, const TextStyle& style, int wrapWidth) {
  if (text.empty()) return {};
  GPtr<PangoLayout> layout(pango_layout_new(MeasureContext()));
  TextStyle measured = style;
  // Asks for the natural width, not that of a shortened line. For a single line `wrapWidth` is
  // ignored.
  measured.endEllipsis = false;
  ConfigureLayout(layout.get(), text, measured, style.singleLine ? -1 : wrapWidth);
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  // Rounding down could leave a box slightly too narrow for its own text: 50.2 must become 51.
  return {static_cast<int>(std::ceil(static_cast<double>(logical.width) / PANGO_SCALE)),
          static_cast<int>(std::ceil(static_cast<double>(logical.height) / PANGO_SCALE))};
}

void DrawText(cairo_t* cr, std::string_view text, const Rect& box, const TextStyle& style) {
  if (text.empty() || box.IsEmpty()) return;
  GPtr<PangoLayout> layout(pango_layout_new(DrawContext(cr)));
  ConfigureLayout(layout.get(), text, style, box.width());
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  const double textWidth = static_cast<double>(logical.width) / PANGO_SCALE;
  const double textHeight = static_cast<double>(logical.height) / PANGO_SCALE;

  double x = box.left;
  if (style.hAlign == TextHAlign::kCenter) {
    // A wrapped layout centres its own lines inside the given width.
    if (style.singleLine) x += std::floor((box.width() - textWidth) / 2.0);
  }
  double y = box.top;
  if (style.vAlign == TextVAlign::kCenter) y += std::floor((box.height() - textHeight) / 2.0);

  cairo_save(cr);
  cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
  cairo_clip(cr);
  cairo_set_source_rgba(cr, RedOf(style.colour), GreenOf(style.colour), BlueOf(style.colour), AlphaOf(style.colour));
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

}  // namespace toolkit
