// Draws every picture of the installer's skin and its two icons.
//
//   make_artwork <skin root> <icon folder>
//
// The skin root receives themes/default/qmvt/*.png and themes/default/public/**.png, laid out as
// the skin archive holds them; the icon folder receives program_icon.png and window_icon.png.
// Everything is drawn from code so that the artwork can be changed and rebuilt like any source;
// only state strips and pixel sizes are fixed, because the layouts cut the pictures by position.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

constexpr Rgb Hex(unsigned v) {
  return {static_cast<double>((v >> 16) & 0xFFu) / 255.0, static_cast<double>((v >> 8) & 0xFFu) / 255.0,
          static_cast<double>(v & 0xFFu) / 255.0};
}

// The brand greens, darkest first.
constexpr Rgb kGreen900 = Hex(0x0A6E3C);
constexpr Rgb kGreen700 = Hex(0x0E8A4A);
constexpr Rgb kGreen600 = Hex(0x13A157);
constexpr Rgb kGreen500 = Hex(0x1DB865);
constexpr Rgb kGreen400 = Hex(0x36CC7C);
constexpr Rgb kGreen300 = Hex(0x5EDB97);
constexpr Rgb kGreen100 = Hex(0xDDF4E6);
constexpr Rgb kWhite = Hex(0xFFFFFF);
constexpr Rgb kBlack = Hex(0x000000);

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void AddStop(cairo_pattern_t* p, double offset, Rgb c, double alpha = 1.0) {
  cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}

PatternPtr VerticalGradient(double y0, double y1, Rgb top, Rgb bottom) {
  PatternPtr p(cairo_pattern_create_linear(0, y0, 0, y1));
  AddStop(p.get(), 0, top);
  AddStop(p.get(), 1, bottom);
  return p;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A soft shadow under a rounded rectangle, built from stacked translucent outlines; cairo has no
// blur, and at these sizes the steps are invisible.
void SoftShadow(cairo_t* cr, double x, double y, double w, double h, double r, double spread, double alpha) {
  const int steps = std::max(1, static_cast<int>(spread));
  for (int i = steps; i >= 1; --i) {
    const double grow = static_cast<double>(i);
    const double fall = 1.0 - grow / (spread + 1.0);
    RoundedRect(cr, x - grow, y - grow, w + 2 * grow, h + 2 * grow, r + grow);
    SetColour(cr, kBlack, alpha * fall * fall / static_cast<double>(steps) * 2.2);
    cairo_fill(cr);
  }
}

// The product mark: a "V" of two arms in two tones, drawn in a size x size box.
void DrawMark(cairo_t* cr, double x, double y, double size, Rgb left, Rgb right, double rightAlpha = 1.0) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, size / 100.0, size / 100.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 17);
  cairo_move_to(cr, 75, 24);
  cairo_line_to(cr, 50, 76);
  SetColour(cr, right, rightAlpha);
  cairo_stroke(cr);
  cairo_move_to(cr, 25, 24);
  cairo_line_to(cr, 50, 76);
  SetColour(cr, left);
  cairo_stroke(cr);
  // A small spark above the right arm keeps the mark from reading as a plain letter.
  cairo_arc(cr, 84, 12, 6.5, 0, 2 * kPi);
  SetColour(cr, right, rightAlpha);
  cairo_fill(cr);
  cairo_restore(cr);
}

void DrawCheck(cairo_t* cr, double cx, double cy, double size, double width) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, cx - 0.42 * size, cy + 0.02 * size);
  cairo_line_to(cr, cx - 0.12 * size, cy + 0.32 * size);
  cairo_line_to(cr, cx + 0.45 * size, cy - 0.28 * size);
  cairo_stroke(cr);
}

// The green artwork band shared by the three page backgrounds: rows 0..239, white below.
void DrawBand(cairo_t* cr) {
  constexpr double kW = 600, kBand = 240;
  SetColour(cr, kWhite);
  cairo_paint(cr);

  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, kW, kBand);
  cairo_clip(cr);

  PatternPtr base(cairo_pattern_create_linear(0, 0, kW, kBand));
  AddStop(base.get(), 0, kGreen900);
  AddStop(base.get(), 0.55, kGreen600);
  AddStop(base.get(), 1, kGreen400);
  cairo_set_source(cr, base.get());
  cairo_paint(cr);

  PatternPtr glow(cairo_pattern_create_radial(470, -30, 0, 470, -30, 380));
  AddStop(glow.get(), 0, kWhite, 0.22);
  AddStop(glow.get(), 1, kWhite, 0.0);
  cairo_set_source(cr, glow.get());
  cairo_paint(cr);

  // Large quiet rings give depth without competing with the mark.
  cairo_set_line_width(cr, 34);
  cairo_arc(cr, 560, 40, 150, 0, 2 * kPi);
  SetColour(cr, kWhite, 0.06);
  cairo_stroke(cr);
  cairo_arc(cr, 40, 250, 120, 0, 2 * kPi);
  SetColour(cr, kWhite, 0.05);
  cairo_fill(cr);

  // Flowing hairlines across the band.
  cairo_set_line_width(cr, 1.2);
  for (int i = 0; i < 7; ++i) {
    const double o = static_cast<double>(i) * 11.0;
    cairo_move_to(cr, -20, 190 + o);
    cairo_curve_to(cr, 150, 120 + o, 330, 250 + o, 620, 130 + o * 0.6);
    SetColour(cr, kWhite, 0.10 - static_cast<double>(i) * 0.011);
    cairo_stroke(cr);
  }

  // A fine dot grid in the upper right.
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col < 9; ++col) {
      cairo_arc(cr, 430 + col * 16.0, 64 + row * 16.0, 1.3, 0, 2 * kPi);
      SetColour(cr, kWhite, 0.16 - row * 0.02);
      cairo_fill(cr);
    }
  }

  // Shade the lower edge slightly so the band ends on a crisp line against the white.
  PatternPtr shade(cairo_pattern_create_linear(0, kBand - 40, 0, kBand));
  AddStop(shade.get(), 0, kBlack, 0.0);
  AddStop(shade.get(), 1, kBlack, 0.10);
  cairo_set_source(cr, shade.get());
  cairo_rectangle(cr, 0, kBand - 40, kW, 40);
  cairo_fill(cr);
  cairo_restore(cr);
}

void DrawEmblemTile(cairo_t* cr, double cx, double cy) {
  constexpr double kSize = 88, kRadius = 24;
  const double x = cx - kSize / 2, y = cy - kSize / 2;
  SoftShadow(cr, x, y + 6, kSize, kSize, kRadius, 14, 0.30);
  RoundedRect(cr, x, y, kSize, kSize, kRadius);
  PatternPtr fill = VerticalGradient(y, y + kSize, kWhite, Hex(0xEEF8F2));
  cairo_set_source(cr, fill.get());
  cairo_fill(cr);
  DrawMark(cr, x + 14, y + 14, kSize - 28, kGreen700, kGreen400);
}

void DrawWelcomeBackground(cairo_t* cr) {
  DrawBand(cr);
  DrawEmblemTile(cr, 300, 128);
}

void DrawFinishBackground(cairo_t* cr) {
  DrawBand(cr);
  constexpr double cx = 300, cy = 128;
  cairo_arc(cr, cx, cy, 64, 0, 2 * kPi);
  SetColour(cr, kWhite, 0.10);
  cairo_fill(cr);
  cairo_arc(cr, cx, cy, 54, 0, 2 * kPi);
  SetColour(cr, kWhite, 0.16);
  cairo_fill(cr);
  SoftShadow(cr, cx - 44, cy - 44 + 6, 88, 88, 44, 12, 0.28);
  cairo_arc(cr, cx, cy, 44, 0, 2 * kPi);
  PatternPtr disc = VerticalGradient(cy - 44, cy + 44, kWhite, Hex(0xEEF8F2));
  cairo_set_source(cr, disc.get());
  cairo_fill(cr);
  SetColour(cr, kGreen600);
  DrawCheck(cr, cx + 1, cy, 46, 9);
}

// A button state: a pill with a soft shadow, text space above the shadow (the layout pads the
// text 10 pixels off the bottom for it).
struct ButtonState {
  Rgb top, bottom;
  double lift;  // shadow strength
  double sink;  // pixels the body moves down when pressed
};

void DrawLargeButton(cairo_t* cr, double y0, const ButtonState& s) {
  constexpr double kX = 6, kW = 207, kH = 48, kR = 24;
  const double y = y0 + 4 + s.sink;
  SoftShadow(cr, kX + 4, y + 5 - s.sink, kW - 8, kH - 4, kR, 8, s.lift);
  RoundedRect(cr, kX, y, kW, kH, kR);
  PatternPtr fill = VerticalGradient(y, y + kH, s.top, s.bottom);
  cairo_set_source(cr, fill.get());
  cairo_fill_preserve(cr);
  // A thin inner highlight along the top edge.
  PatternPtr rim(cairo_pattern_create_linear(0, y, 0, y + kH));
  AddStop(rim.get(), 0, kWhite, 0.45);
  AddStop(rim.get(), 0.5, kWhite, 0.0);
  cairo_set_source(cr, rim.get());
  cairo_set_line_width(cr, 1);
  cairo_save(cr);
  cairo_clip(cr);
  RoundedRect(cr, kX + 0.5, y + 0.5, kW - 1, kH - 1, kR - 0.5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void DrawSmallButton(cairo_t* cr, double y0, Rgb top, Rgb bottom) {
  // Drawn as a nine-grid with corner 5: the radius stays inside the fixed corners.
  RoundedRect(cr, 0, y0, 94, 38, 4);
  PatternPtr fill = VerticalGradient(y0, y0 + 38, top, bottom);
  cairo_set_source(cr, fill.get());
  cairo_fill(cr);
  RoundedRect(cr, 0.5, y0 + 0.5, 93, 37, 3.5);
  SetColour(cr, kBlack, 0.06);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// Small round arrow after "自定义"; its colours follow the link text (grey, then blue).
void DrawArrow(cairo_t* cr) {
  const Rgb states[3] = {Hex(0x9AA1A9), Hex(0x0167FE), Hex(0x0152CC)};  // normal, hot, pushed
  for (int i = 0; i < 3; ++i) {
    const double y = i * 13.0;
    cairo_arc(cr, 6.5, y + 6.5, 6, 0, 2 * kPi);
    SetColour(cr, states[i]);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, 5.3, y + 3.8);
    cairo_line_to(cr, 8, y + 6.5);
    cairo_line_to(cr, 5.3, y + 9.2);
    SetColour(cr, kWhite);
    cairo_stroke(cr);
  }
}

// A spare outlined button in three 78x30 states (normal, pushed, hot).
void DrawOutlineButton(cairo_t* cr) {
  const Rgb fills[3] = {kWhite, kGreen100, Hex(0xF0FAF4)};
  for (int i = 0; i < 3; ++i) {
    const double y = i * 30.0;
    RoundedRect(cr, 0.5, y + 0.5, 77, 29, 4);
    SetColour(cr, fills[i]);
    cairo_fill_preserve(cr);
    SetColour(cr, kGreen500);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

void DrawCheckBox(cairo_t* cr) {
  RoundedRect(cr, 1.5, 1.5, 13, 13, 3);
  SetColour(cr, kWhite);
  cairo_fill_preserve(cr);
  SetColour(cr, Hex(0xAEB6BF));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  RoundedRect(cr, 1, 17, 14, 14, 3.5);
  PatternPtr fill = VerticalGradient(17, 31, kGreen400, kGreen600);
  cairo_set_source(cr, fill.get());
  cairo_fill(cr);
  SetColour(cr, kWhite);
  DrawCheck(cr, 8, 24, 9, 1.9);
}

void DrawCross(cairo_t* cr, double y, double width) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, 1.5, y + 1.5);
  cairo_line_to(cr, 8.5, y + 8.5);
  cairo_move_to(cr, 8.5, y + 1.5);
  cairo_line_to(cr, 1.5, y + 8.5);
}

// The light cross sits on the green title rows and, on the white pages, on white: a translucent
// dark disc behind it keeps it readable on both without a second picture.
void DrawLightClose(cairo_t* cr) {
  for (int i = 0; i < 2; ++i) {
    const double y = i * 10.0;
    cairo_arc(cr, 5, y + 5, 5, 0, 2 * kPi);
    SetColour(cr, Hex(0x06301A), i == 0 ? 0.22 : 0.40);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, 2.9, y + 2.9);
    cairo_line_to(cr, 7.1, y + 7.1);
    cairo_move_to(cr, 7.1, y + 2.9);
    cairo_line_to(cr, 2.9, y + 7.1);
    SetColour(cr, kWhite);
    cairo_stroke(cr);
  }
}

void DrawGreyClose(cairo_t* cr) {
  DrawCross(cr, 0, 1.5);
  SetColour(cr, Hex(0x9AA1A9));
  cairo_stroke(cr);
  DrawCross(cr, 10, 1.6);
  SetColour(cr, Hex(0x3C4248));
  cairo_stroke(cr);
}

void DrawLogo(cairo_t* cr) {
  RoundedRect(cr, 0.5, 0.5, 23, 23, 6);
  PatternPtr fill = VerticalGradient(0, 24, kWhite, Hex(0xE9F7EF));
  cairo_set_source(cr, fill.get());
  cairo_fill(cr);
  DrawMark(cr, 3, 3, 18, kGreen700, kGreen400);
}

void DrawProgressTrack(cairo_t* cr) {
  RoundedRect(cr, 0, 1, 76, 10, 5);
  SetColour(cr, Hex(0xE2EFE7));
  cairo_fill(cr);
}

void DrawProgressFill(cairo_t* cr) {
  RoundedRect(cr, 0, 1, 76, 10, 5);
  PatternPtr fill = VerticalGradient(1, 11, kGreen400, kGreen600);
  cairo_set_source(cr, fill.get());
  cairo_fill(cr);
  RoundedRect(cr, 2, 2, 72, 3.5, 1.75);
  SetColour(cr, kWhite, 0.22);
  cairo_fill(cr);
}

void DrawSquareShadow(cairo_t* cr) {
  SoftShadow(cr, 25, 27, 100, 100, 12, 22, 0.45);
}

void DrawInfoIcon(cairo_t* cr) {
  cairo_arc(cr, 18, 18, 17, 0, 2 * kPi);
  PatternPtr fill = VerticalGradient(1, 35, kGreen400, kGreen600);
  cairo_set_source(cr, fill.get());
  cairo_fill(cr);
  SetColour(cr, kWhite);
  cairo_arc(cr, 18, 10.5, 2.4, 0, 2 * kPi);
  cairo_fill(cr);
  RoundedRect(cr, 16, 15, 4, 13, 2);
  cairo_fill(cr);
}

// Three 348x36 states of the folder field: normal, hovered, focused.
void DrawFieldFrame(cairo_t* cr) {
  const Rgb borders[3] = {Hex(0xD0D4D9), kGreen300, kGreen500};
  for (int i = 0; i < 3; ++i) {
    const double y = i * 36.0;
    RoundedRect(cr, 0.5, y + 0.5, 347, 35, 4);
    SetColour(cr, kWhite);
    cairo_fill_preserve(cr);
    SetColour(cr, borders[i]);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// The window shadow: 14 pixels of soft falloff around a transparent middle, meant to be drawn as
// a nine-grid with corner 30 around a body 14 pixels inside the picture's edges.
// Drawn pixel by pixel, so at twice the density every length doubles here.
void DrawWindowShadow(cairo_surface_t* surface) {
  const int kSize = cairo_image_surface_get_width(surface);
  const double r = kSize / 68.0;
  const double kInner0 = 14 * r, kInner1 = 54 * r, kWidth = 14 * r, kSigma = 5.2 * r, kPeak = 0.26;
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double dx = std::max({kInner0 - px, 0.0, px - kInner1});
      const double dy = std::max({kInner0 - py, 0.0, py - kInner1});
      const double d = std::hypot(dx, dy);
      double a = 0;
      if (d > 0 && d < kWidth) {
        const double edge = 1.0 - d / kWidth;  // reach zero exactly at the picture's edge
        a = kPeak * std::exp(-(d * d) / (2 * kSigma * kSigma)) * std::min(1.0, edge * 3.0);
      }
      const auto alpha = static_cast<std::uint32_t>(std::lround(a * 255.0));
      // ARGB32, premultiplied: a black pixel is all zero but its alpha.
      auto* pixel = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride) + x;
      *pixel = alpha << 24;
    }
  }
  cairo_surface_mark_dirty(surface);
}

void DrawImageMask(cairo_t* cr) {
  PatternPtr fade(cairo_pattern_create_linear(0, 0, 0, 130));
  AddStop(fade.get(), 0, kWhite, 0.0);
  AddStop(fade.get(), 0.7, kWhite, 0.85);
  AddStop(fade.get(), 1, kWhite, 1.0);
  cairo_set_source(cr, fade.get());
  cairo_paint(cr);
}

// Scroll bar parts are drawn upright; the horizontal twins reuse them with x and y swapped.
void DrawThumb(cairo_t* cr, double length, bool hovered) {
  const double w = hovered ? 8 : 6;
  RoundedRect(cr, (14 - w) / 2, 1, w, length - 2, w / 2);
  SetColour(cr, Hex(0x3C4248), hovered ? 0.45 : 0.26);
  cairo_fill(cr);
}

void DrawTrack(cairo_t* cr, double length, bool hovered) {
  RoundedRect(cr, 2, 0, 10, length, 4);
  SetColour(cr, Hex(0x3C4248), hovered ? 0.08 : 0.03);
  cairo_fill(cr);
}

void SwapAxes(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
  cairo_transform(cr, &m);
}

// Squircle app icon with the mark; the installer's own icon carries a download badge.
void DrawIcon(cairo_t* cr, bool withBadge) {
  constexpr double kM = 16, kS = 224, kR = 54;
  SoftShadow(cr, kM + 6, kM + 10, kS - 12, kS - 10, kR, 10, 0.22);
  RoundedRect(cr, kM, kM, kS, kS, kR);
  PatternPtr fill(cairo_pattern_create_linear(kM, kM, kM + kS, kM + kS));
  AddStop(fill.get(), 0, kGreen400);
  AddStop(fill.get(), 1, kGreen700);
  cairo_set_source(cr, fill.get());
  cairo_fill_preserve(cr);
  PatternPtr sheen(cairo_pattern_create_radial(90, 40, 0, 90, 40, 200));
  AddStop(sheen.get(), 0, kWhite, 0.25);
  AddStop(sheen.get(), 1, kWhite, 0.0);
  cairo_set_source(cr, sheen.get());
  cairo_fill(cr);
  DrawMark(cr, 54, 50, 148, kWhite, kWhite, 0.72);
  if (!withBadge) return;
  constexpr double cx = 196, cy = 196, r = 46;
  SoftShadow(cr, cx - r, cy - r + 4, 2 * r, 2 * r, r, 8, 0.25);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  SetColour(cr, kWhite);
  cairo_fill(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 10);
  SetColour(cr, kGreen600);
  cairo_move_to(cr, cx, cy - 24);
  cairo_line_to(cr, cx, cy + 14);
  cairo_move_to(cr, cx - 16, cy - 2);
  cairo_line_to(cr, cx, cy + 14);
  cairo_line_to(cr, cx + 16, cy - 2);
  cairo_stroke(cr);
  cairo_move_to(cr, cx - 20, cy + 28);
  cairo_line_to(cr, cx + 20, cy + 28);
  cairo_stroke(cr);
}

struct Picture {
  std::string path;  // relative to its output folder
  int width, height;
  std::function<void(cairo_t*, cairo_surface_t*)> draw;
};

// The file a picture goes to at `ratio` pixels per layout pixel: "name@2x.png" for 2.
std::string PathAt(const std::string& path, int ratio) {
  if (ratio == 1) return path;
  const size_t dot = path.rfind('.');
  return path.substr(0, dot) + "@" + std::to_string(ratio) + "x" + path.substr(dot);
}

// Draws the picture at `ratio` times its size in each direction (the same drawing, scaled), for
// displays with that many device pixels per layout pixel.
bool Render(const fs::path& root, const Picture& p, int ratio = 1) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width * ratio, p.height * ratio));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  {
    ContextPtr cr(cairo_create(surface.get()));
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_BEST);
    cairo_scale(cr.get(), ratio, ratio);
    p.draw(cr.get(), surface.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return false;
  }
  cairo_surface_flush(surface.get());
  const fs::path target = root / PathAt(p.path, ratio);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return false;
  // Written beside the target and renamed, so an interrupted build never leaves half a picture.
  const fs::path partial = target.string() + ".part";
  if (cairo_surface_write_to_png(surface.get(), partial.c_str()) != CAIRO_STATUS_SUCCESS) return false;
  fs::rename(partial, target, ec);
  return !ec;
}

std::vector<Picture> SkinPictures() {
  using S = cairo_surface_t*;
  const std::string q = "themes/default/qmvt/";
  const std::string pub = "themes/default/public/";
  return {
      {q + "bg.png", 600, 400, [](cairo_t* c, S) { DrawWelcomeBackground(c); }},
      {q + "bg2.png", 600, 400, [](cairo_t* c, S) { DrawWelcomeBackground(c); }},
      {q + "bg4.png", 600, 400, [](cairo_t* c, S) { DrawFinishBackground(c); }},
      {q + "bt1.png", 13, 39, [](cairo_t* c, S) { DrawArrow(c); }},
      {q + "bt2.png", 219, 192,
       [](cairo_t* c, S) {
         const ButtonState normal{kGreen400, kGreen600, 0.30, 0};
         const ButtonState pushed{kGreen600, kGreen700, 0.14, 1};
         const ButtonState hot{kGreen300, kGreen500, 0.36, 0};
         DrawLargeButton(c, 0, normal);
         DrawLargeButton(c, 64, pushed);
         DrawLargeButton(c, 128, hot);
       }},
      {q + "bt3.png", 94, 114,
       [](cairo_t* c, S) {
         DrawSmallButton(c, 0, kGreen400, kGreen600);
         DrawSmallButton(c, 38, kGreen600, kGreen700);
         DrawSmallButton(c, 76, kGreen300, kGreen500);
       }},
      {q + "bt4.png", 78, 90, [](cairo_t* c, S) { DrawOutlineButton(c); }},
      {q + "common_choose.png", 16, 32, [](cairo_t* c, S) { DrawCheckBox(c); }},
      {q + "guanbi.png", 10, 20, [](cairo_t* c, S) { DrawLightClose(c); }},
      {q + "guanbi2.png", 10, 20, [](cairo_t* c, S) { DrawGreyClose(c); }},
      {q + "logo.png", 24, 24, [](cairo_t* c, S) { DrawLogo(c); }},
      {q + "Pb_Bkg_Green.png", 76, 12, [](cairo_t* c, S) { DrawProgressTrack(c); }},
      {q + "Pb_Green.png", 76, 12, [](cairo_t* c, S) { DrawProgressFill(c); }},
      {q + "shadow.png", 150, 150, [](cairo_t* c, S) { DrawSquareShadow(c); }},
      {q + "tishi.png", 36, 36, [](cairo_t* c, S) { DrawInfoIcon(c); }},
      {q + "xk1.png", 348, 108, [](cairo_t* c, S) { DrawFieldFrame(c); }},
      {pub + "bk/bk_shadow.png", 68, 68, [](cairo_t*, S s) { DrawWindowShadow(s); }},
      {pub + "bk/bg_image_mask.png", 500, 130, [](cairo_t* c, S) { DrawImageMask(c); }},
      {pub + "vscrollbar/thumb_normal.png", 14, 54, [](cairo_t* c, S) { DrawThumb(c, 54, false); }},
      {pub + "vscrollbar/thumb_hovered.png", 14, 54, [](cairo_t* c, S) { DrawThumb(c, 54, true); }},
      {pub + "vscrollbar/bk_normal.png", 14, 50, [](cairo_t* c, S) { DrawTrack(c, 50, false); }},
      {pub + "vscrollbar/bk_hovered.png", 14, 54, [](cairo_t* c, S) { DrawTrack(c, 54, true); }},
      {pub + "hscrollbar/thumb_normal.png", 54, 14, [](cairo_t* c, S) { SwapAxes(c); DrawThumb(c, 54, false); }},
      {pub + "hscrollbar/thumb_hovered.png", 54, 14, [](cairo_t* c, S) { SwapAxes(c); DrawThumb(c, 54, true); }},
      {pub + "hscrollbar/bk_normal.png", 50, 14, [](cairo_t* c, S) { SwapAxes(c); DrawTrack(c, 50, false); }},
      {pub + "hscrollbar/bk_hovered.png", 54, 14, [](cairo_t* c, S) { SwapAxes(c); DrawTrack(c, 54, true); }},
  };
}

std::vector<Picture> IconPictures() {
  using S = cairo_surface_t*;
  return {
      {"program_icon.png", 256, 256, [](cairo_t* c, S) { DrawIcon(c, true); }},
      {"window_icon.png", 256, 256, [](cairo_t* c, S) { DrawIcon(c, false); }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <skin root> <icon folder>\n", argv[0]);
    return 2;
  }
  const fs::path skinRoot = argv[1];
  const fs::path iconRoot = argv[2];
  // Every skin picture also at twice the density, for displays at scale 2.
  for (const Picture& p : SkinPictures()) {
    for (int ratio : {1, 2}) {
      if (!Render(skinRoot, p, ratio)) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", (skinRoot / PathAt(p.path, ratio)).c_str());
        return 1;
      }
    }
  }
  for (const Picture& p : IconPictures()) {
    if (!Render(iconRoot, p)) {
      std::fprintf(stderr, "make_artwork: cannot write %s\n", (iconRoot / p.path).c_str());
      return 1;
    }
  }
  return 0;
}
