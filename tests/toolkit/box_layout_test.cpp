/*
 * Checks the arithmetic that places children in a row or column: how fixed, automatic and stretch
 * lengths divide the box, how margins and alignment act across it, and what size the box asks for
 * itself. Each test lays out a list of items and compares the rectangles, which come back in item
 * order, with numbers worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/layout/box_layout.h"

namespace toolkit {
namespace {

// An automatic length takes its size from the content, so such items must pass one.
BoxItem Item(Length w, Length h, Insets margin = {}, Size content = {}, CrossAlign align = CrossAlign::kStart) {
  return {w, h, margin, content, align};
}

TEST(BoxLayout, StretchSharesWithRemainderToTheFirst) {
  // 100 - 10 fixed = 90 among 4 stretch children: 22 each, 2 left over to the first two.
  const std::vector<BoxItem> items = {
      Item(Length::Stretch(), Length::Stretch()), Item(Length::Fixed(10), Length::Stretch()),
      Item(Length::Stretch(), Length::Stretch()), Item(Length::Stretch(), Length::Stretch()),
      Item(Length::Stretch(), Length::Stretch())};
  const auto rects = LayoutBox(Axis::kHorizontal, {0, 0, 100, 20}, items);
  ASSERT_EQ(rects.size(), 5u);
  // The pieces join without gaps and fill the box: 23 + 10 + 23 + 22 + 22 = 100.
  EXPECT_EQ(rects[0], Rect::FromXywh(0, 0, 23, 20));
  EXPECT_EQ(rects[1], Rect::FromXywh(23, 0, 10, 20));
  EXPECT_EQ(rects[2], Rect::FromXywh(33, 0, 23, 20));
  EXPECT_EQ(rects[3], Rect::FromXywh(56, 0, 22, 20));
  EXPECT_EQ(rects[4], Rect::FromXywh(78, 0, 22, 20));
}

TEST(BoxLayout, BothDirectionsShareOneRule) {
  const std::vector<BoxItem> h = {Item(Length::Fixed(30), Length::Stretch(), {5, 1, 5, 2}),
                                  Item(Length::Stretch(), Length::Fixed(8), {0, 0, 0, 0}, {}, CrossAlign::kCenter),
                                  Item(Length::Auto(), Length::Auto(), {}, {12, 6}, CrossAlign::kEnd)};
  // The box is given by its edges, not its size: 10 to 110 and 20 to 40 make it 100 by 20.
  const auto hr = LayoutBox(Axis::kHorizontal, {10, 20, 110, 40}, h);
  EXPECT_EQ(hr[0], Rect::FromXywh(15, 21, 30, 17));  // stretch across: 20 less margins 1 and 2
  EXPECT_EQ(hr[1], Rect::FromXywh(50, 26, 48, 8));   // 100-30-10-12 = 48; centred (20-8)/2
  EXPECT_EQ(hr[2], Rect::FromXywh(98, 34, 12, 6));   // at the bottom

  // The same items turned by 90 degrees in a vertical box give the transposed result.
  std::vector<BoxItem> v;
  // Width swaps with height, left with top and right with bottom. The alignment is not carried
  // over: all turned items use kStart, so the second and third sit at x 20.
  for (const BoxItem& i : h) {
    v.push_back(Item(i.height, i.width, {i.margin.top, i.margin.left, i.margin.bottom, i.margin.right},
                     {i.content.height, i.content.width}, CrossAlign::kStart));
  }
  const auto vr = LayoutBox(Axis::kVertical, {20, 10, 40, 110}, v);
  EXPECT_EQ(vr[0], Rect::FromXywh(21, 15, 17, 30));
  EXPECT_EQ(vr[1], Rect::FromXywh(20, 50, 8, 48));
  EXPECT_EQ(vr[2], Rect::FromXywh(20, 98, 6, 12));
}

TEST(BoxLayout, OverfullBoxGivesStretchNothing) {
  const std::vector<BoxItem> items = {Item(Length::Fixed(80), Length::Stretch()), Item(Length::Stretch(), Length::Stretch()),
                                      Item(Length::Fixed(40), Length::Stretch())};
  // The fixed items need 120 of 100. The stretch share stops at 0 instead of going to -20, so the
  // third item starts at 80, right behind the first.
  const auto rects = LayoutBox(Axis::kHorizontal, {0, 0, 100, 10}, items);
  EXPECT_EQ(rects[1].width(), 0);
  EXPECT_EQ(rects[2].left, 80);
}

TEST(BoxLayout, MeasureSumsAlongAndTakesLargestAcross) {
  const std::vector<BoxItem> items = {Item(Length::Fixed(10), Length::Fixed(5), {1, 2, 3, 4}),
                                      Item(Length::Auto(), Length::Stretch(), {}, {7, 30}),
                                      Item(Length::Stretch(), Length::Fixed(9))};
  // Stretch counts as nothing in both directions, so the second item's content height of 30 is
  // ignored. The tallest is then the first item: 5 plus margins 2 and 4 is 11, and the padding
  // adds 4.
  EXPECT_EQ(MeasureBox(Axis::kHorizontal, {2, 2, 2, 2}, items), (Size{10 + 4 + 7 + 4, 11 + 4}));
}

}  // namespace
}  // namespace toolkit
