/*
 * Computes where a box puts its children and how much room it needs for them. Orient first turns
 * each item into main and cross values, so the arithmetic is written once and only the finished
 * rectangle or size is swapped back for the axis. LayoutBox walks the items twice, because a
 * stretch share is known only after every other length and margin has been summed. MeasureBox sums
 * the same values but has no space to share out. Neither function keeps state between calls.
 */
#include "toolkit/layout/box_layout.h"

#include <algorithm>

namespace toolkit {
namespace {

// The item's values seen along (main) and across (cross) the box direction.
struct Oriented {
  Length main;
  Length cross;
  int marginMainStart;
  int marginMainEnd;
  int marginCrossStart;
  int marginCrossEnd;
  int contentMain;
  int contentCross;
};

Oriented Orient(Axis axis, const BoxItem& item) {
  if (axis == Axis::kVertical) {
    return {item.height, item.width, item.margin.top, item.margin.bottom, item.margin.left, item.margin.right,
            item.content.height, item.content.width};
  }
  return {item.width, item.height, item.margin.left, item.margin.right, item.margin.top, item.margin.bottom,
          item.content.width, item.content.height};
}

// Callers test for stretch first; a stretch length passed here would come back as the content
// size.
int NonStretchLength(const Length& length, int content) {
  return length.IsFixed() ? length.pixels : content;
}

}  // namespace

std::vector<Rect> LayoutBox(Axis axis, const Rect& inner, std::span<const BoxItem> items) {
  const bool vertical = axis == Axis::kVertical;
  const int mainStart = vertical ? inner.top : inner.left;
  // Padding larger than the box leaves a negative inner length, which counts as no space.
  const int mainSpace = std::max(0, vertical ? inner.height() : inner.width());
  const int crossStart = vertical ? inner.left : inner.top;
  const int crossSpace = std::max(0, vertical ? inner.width() : inner.height());

  // Pass 1: fixed and auto lengths and all margins along the main axis.
  int used = 0;
  int stretchCount = 0;
  for (const BoxItem& item : items) {
    const Oriented o = Orient(axis, item);
    used += o.marginMainStart + o.marginMainEnd;
    if (o.main.IsStretch()) ++stretchCount;
    else used += NonStretchLength(o.main, o.contentMain);
  }

  // Pass 2: equal shares of the rest; the remainder goes one pixel each to the first stretch
  // children so that the box is filled exactly.
  const int left = std::max(0, mainSpace - used);
  // With 100 pixels, 20 used and three stretch children, 80 is left: the share is 26 and the
  // remainder 2, so they get 27, 27 and 26. The test for zero guards the division.
  const int share = stretchCount > 0 ? left / stretchCount : 0;
  int remainder = stretchCount > 0 ? left % stretchCount : 0;

  // Pass 3: walk along the main axis, placing each child across as well.
  std::vector<Rect> rects;
  rects.reserve(items.size());
  int cursor = mainStart;
  for (const BoxItem& item : items) {
    const Oriented o = Orient(axis, item);
    int mainLength = 0;
    if (o.main.IsStretch()) {
      mainLength = share;
      if (remainder > 0) {
        ++mainLength;
        --remainder;
      }
    } else {
      mainLength = NonStretchLength(o.main, o.contentMain);
    }
    mainLength = std::max(0, mainLength);
    cursor += o.marginMainStart;
    const int mainPos = cursor;
    cursor += mainLength + o.marginMainEnd;

    const int slot = std::max(0, crossSpace - o.marginCrossStart - o.marginCrossEnd);
    const int crossLength = std::max(0, o.cross.IsStretch() ? slot : NonStretchLength(o.cross, o.contentCross));
    int crossPos = crossStart + o.marginCrossStart;
    // A child larger than its slot gives a negative offset and overflows on both sides: a slot of
    // 50 and a length of 70 shift it by -10.
    if (item.crossAlign == CrossAlign::kCenter) crossPos += (slot - crossLength) / 2;
    else if (item.crossAlign == CrossAlign::kEnd) crossPos += slot - crossLength;

    rects.push_back(vertical ? Rect::FromXywh(crossPos, mainPos, crossLength, mainLength)
                             : Rect::FromXywh(mainPos, crossPos, mainLength, crossLength));
  }
  return rects;
}

Size MeasureBox(Axis axis, const Insets& padding, std::span<const BoxItem> items) {
  int main = 0;
  int cross = 0;
  for (const BoxItem& item : items) {
    const Oriented o = Orient(axis, item);
    main += o.marginMainStart + o.marginMainEnd;
    // A stretch child adds just its margins here, so a box holding nothing else measures as
    // margins plus padding.
    if (!o.main.IsStretch()) main += NonStretchLength(o.main, o.contentMain);
    const int crossLength = o.cross.IsStretch() ? 0 : NonStretchLength(o.cross, o.contentCross);
    cross = std::max(cross, crossLength + o.marginCrossStart + o.marginCrossEnd);
  }
  if (axis == Axis::kVertical) {
    return {cross + padding.left + padding.right, main + padding.top + padding.bottom};
  }
  return {main + padding.left + padding.right, cross + padding.top + padding.bottom};
}

}  // namespace toolkit
