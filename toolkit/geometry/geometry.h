/*
 * Plain integer value types for positions, sizes, side widths and rectangles, with the arithmetic
 * layout and painting need. A rectangle stores its edges rather than a size, and each operation
 * returns a new value and leaves its operand unchanged.
 */
#pragma once

namespace toolkit {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Four side widths, in the order the layout files write them: left, top, right, bottom.
struct Insets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const Insets&, const Insets&) = default;
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

// Half-open rectangle: contains x when left <= x < right.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;

  static Rect FromXywh(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  // An inverted rectangle, whose right lies before its left, counts as empty too.
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // Not clamped: 10 wide less 6 on each side gives a width of -2, which IsEmpty catches.
  Rect Deflated(const Insets& in) const {
    return {left + in.left, top + in.top, right - in.right, bottom - in.bottom};
  }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  Rect Intersect(const Rect& o) const {
    Rect r{left > o.left ? left : o.left, top > o.top ? top : o.top, right < o.right ? right : o.right,
           bottom < o.bottom ? bottom : o.bottom};
    // Rectangles that miss each other give the all-zero one, so no inverted edges reach the
    // caller.
    if (r.IsEmpty()) return {};
    return r;
  }
};

}  // namespace toolkit
