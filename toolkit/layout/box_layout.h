#pragma once

#include <span>
#include <vector>

#include "toolkit/geometry/geometry.h"
#include "toolkit/layout/length.h"

namespace toolkit {

enum class Axis { kHorizontal, kVertical };
enum class CrossAlign { kStart, kCenter, kEnd };

// One child as the box sees it. Sizes are in pixels of the window.
struct BoxItem {
  Length width;
  Length height;
  Insets margin;
  Size content;  // the size an "auto" side takes
  CrossAlign crossAlign = CrossAlign::kStart;
};

// Places the children of a vertical or horizontal box inside `inner` (the box less its padding).
// One algorithm for both directions, written along the main axis (the box's direction) and the
// cross axis:
//   1. fixed and "auto" lengths and every margin along the main axis are placed first;
//   2. what is left is divided equally among the "stretch" children, the remainder of the
//      division going one pixel each to the first of them;
//   3. across, a "stretch" child fills the box less its margins, others keep their size and are
//      placed by their cross alignment within the box less their margins.
// A box too small for its fixed children lets them overflow; stretch children then get 0.
std::vector<Rect> LayoutBox(Axis axis, const Rect& inner, std::span<const BoxItem> items);

// The content size of a box along both axes, for an "auto" box: the sum of the children's fixed
// and auto lengths with margins along the main axis, the largest such extent across.
Size MeasureBox(Axis axis, const Insets& padding, std::span<const BoxItem> items);

}  // namespace toolkit
