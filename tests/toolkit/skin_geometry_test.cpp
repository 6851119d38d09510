// Geometry of the real layouts, computed by hand from the box rules and compared exactly.
// Window pixels: the body starts at (14,14) because of the drop shadow.
#include <gtest/gtest.h>

#include "tests/toolkit/test_skin.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/label.h"
#include "toolkit/window/headless_driver.h"

namespace toolkit {
namespace {

class SkinGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_ = toolkit_test::StartRealSkin(scale_);
    ASSERT_NE(kit_, nullptr) << "the build's skin tree is missing: " << toolkit_test::SkinDir();
  }

  std::unique_ptr<LayoutWindow> Open(const char* file) {
    auto w = std::make_unique<LayoutWindow>(*kit_, "qmvt", file);
    EXPECT_TRUE(w->Create(nullptr, "geometry")) << w->create_error();
    return w;
  }

  static void ShowPage(Window& w, size_t index) {
    auto* tab = w.FindControlAs<Box>("maintab");
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->child_count(), 5u);
    for (size_t i = 0; i < tab->child_count(); ++i) tab->child_at(i)->SetVisible(i == index);
  }

  static Rect Shown(Window& w, const char* name) {
    HeadlessDriver driver(w);
    const auto r = driver.RectOf(name);
    EXPECT_TRUE(r.has_value()) << name;
    return r.value_or(Rect{});
  }

  int scale_ = 100;
  std::unique_ptr<Toolkit> kit_;
};

TEST_F(SkinGeometry, MainWindowSizeIsBodyPlusShadow) {
  auto w = Open("controls.xml");
  EXPECT_EQ(w->body_size(), (Size{600, 400}));
  EXPECT_EQ(w->window_size(), (Size{628, 428}));
  EXPECT_EQ(w->body_rect(), Rect::FromXywh(14, 14, 600, 400));
  // caption 0,0,0,400: the whole body.
  EXPECT_EQ(w->caption_rect(), Rect::FromXywh(14, 14, 600, 400));
}

TEST_F(SkinGeometry, WelcomePage) {
  auto w = Open("controls.xml");
  ShowPage(*w, 0);
  // page1 fills the body (14,14)-(614,414). Its rows: title 35 high, a stretch spacer, the
  // stretch button row and the bottom row 28 high with top margin 5. Fixed 35 + 28 + 5 = 68,
  // leaving 332 for the two stretch rows: 166 each.
  //   title 14..49, spacer 49..215, button row 215..381, bottom row 386..414 at x 34..594.
  // Button row: 600 - 219 = 381 for two stretch boxes, 191 (one pixel of remainder) and 190;
  // installPage at x 14 + 191 = 205, y 215 + 82 = 297.
  EXPECT_EQ(Shown(*w, "installPage"), Rect::FromXywh(205, 297, 219, 64));
  // opt_user: auto width = text "我已阅读并同意", 7 CJK glyphs of 12 px, + textpadding 18 = 102;
  // fixed height 16; x 34 (margin 20), y 386.
  EXPECT_EQ(Shown(*w, "opt_user"), Rect::FromXywh(34, 386, 102, 16));
  // btn_user: auto width = "《用户使用许可协议》", 10 glyphs of 12 px = 120; height 21; right after.
  EXPECT_EQ(Shown(*w, "btn_user"), Rect::FromXywh(136, 386, 120, 21));
  // opt_custom 70x15 at the right end (594 - 70 = 524), top margin 3: y 389.
  EXPECT_EQ(Shown(*w, "opt_custom"), Rect::FromXywh(524, 389, 70, 15));
  // Title row padding 15,10: inner x 29..614, y 24..49; the 20x10 box at its right end
  // (x 594), the 10x10 close button at its left, centred in 10 rows: y 24.
  EXPECT_EQ(Shown(*w, "closebtn"), Rect::FromXywh(594, 24, 10, 10));
  // The logo label 24x24 at (29,24); the name label right after it at x 53.
  EXPECT_EQ(Shown(*w, "setup_name_pg1").left, 53);
  EXPECT_EQ(Shown(*w, "setup_name_pg1").top, 24);
}

TEST_F(SkinGeometry, CustomPage) {
  auto w = Open("controls.xml");
  ShowPage(*w, 1);
  // Title row: height 25, margin 15,5 -> x 29..614, y 19..44. opt_back 40 wide at x 29.
  EXPECT_EQ(Shown(*w, "opt_back").left, 29);
  EXPECT_EQ(Shown(*w, "opt_back").top, 19);
  EXPECT_EQ(Shown(*w, "opt_back").width(), 40);
  // Content box margin 50,25,50,50: x 64..564; height 400 - (25 + 5) - (25 + 50) = 295, y 69..364.
  // In it: title label 30 (69..99); the path box 150 high with top margin 25 (124..274); the
  // stretch button row takes 295 - 30 - 25 - 150 = 90 (274..364).
  // Path box: label 20 (124..144), the field row 38 high with top margin 15 (159..197).
  // savepath: width 400, height auto = its frame image's source height 36.
  EXPECT_EQ(Shown(*w, "savepath"), Rect::FromXywh(64, 159, 400, 36));
  // btn_selpath: margin 10 (left), x 64 + 400 + 10 = 474; width 90; height auto = the state
  // strip's source height 38.
  EXPECT_EQ(Shown(*w, "btn_selpath"), Rect::FromXywh(474, 159, 90, 38));
  // savepath_msg: height 20 with top margin 15 below the field row: y 197 + 15 = 212.
  EXPECT_EQ(Shown(*w, "savepath_msg").top, 212);
  EXPECT_EQ(Shown(*w, "savepath_msg").left, 64);
  // Button row 500 wide: (500 - 219) = 281 -> 141 and 140; x 64 + 141 = 205, y 274 + 26 = 300.
  EXPECT_EQ(Shown(*w, "installPage"), Rect::FromXywh(205, 300, 219, 64));
}

TEST_F(SkinGeometry, ProgressPage) {
  auto w = Open("controls.xml");
  ShowPage(*w, 2);
  // Box margin 55,280,55,0: x 69..559 (490 wide), y 294. The bar is 10 high.
  EXPECT_EQ(Shown(*w, "progress"), Rect::FromXywh(69, 294, 490, 10));
  // The message 20 high, top margin 10: y 304 + 10 = 314, stretch width.
  EXPECT_EQ(Shown(*w, "progress_msg"), Rect::FromXywh(69, 314, 490, 20));
}

TEST_F(SkinGeometry, FinishPage) {
  auto w = Open("controls.xml");
  ShowPage(*w, 3);
  // Padding 0,10: rows start at y 24. Title row 35 (24..59), then the button row 64 high with
  // top margin 220: y 279. Across: 600 - 219 = 381 -> 191 and 190: x 205.
  EXPECT_EQ(Shown(*w, "openmain"), Rect::FromXywh(205, 279, 219, 64));
}

TEST_F(SkinGeometry, LicencePage) {
  auto w = Open("controls.xml");
  ShowPage(*w, 4);
  // Title row 25 + margin 5, the divider 1, the button row 140 and the text row's top margin
  // 15: 186 fixed; the text row takes 400 - 186 = 214, from y 44 + 15 = 59; x 59..569.
  EXPECT_EQ(Shown(*w, "edt_shouquan"), Rect::FromXywh(59, 59, 510, 214));
  // Button row 274..414: installPage at y 274 + 42 = 316, x 205.
  EXPECT_EQ(Shown(*w, "installPage"), Rect::FromXywh(205, 316, 219, 64));
}

TEST_F(SkinGeometry, Popup) {
  auto w = Open("popwnd.xml");
  EXPECT_EQ(w->window_size(), (Size{388, 208}));
  EXPECT_EQ(w->caption_rect(), Rect::FromXywh(14, 14, 360, 120));
  // Body (14,14)-(374,194). Title row margin 18,10,0: x 32..374, y 24..49; the 20x10 box at
  // x 354, the close button at its left.
  EXPECT_EQ(Shown(*w, "closebtn"), Rect::FromXywh(354, 24, 10, 10));
  // Content box margin 40,25,30,0: x 54..344, y 74..194. Icon row 40 high (74..114): msg_text
  // sizes to its icon's dest 36x36.
  EXPECT_EQ(Shown(*w, "msg_text"), Rect::FromXywh(54, 74, 36, 36));
  EXPECT_EQ(Shown(*w, "title").left, 90);
  // Button row margin 50,35,20,0: x 104..324 (220 wide), y 114 + 35 = 149, 30 high.
  // 220 - 80 - 80 - 15 = 45 for the stretch label: btn_ok at 149, btn_cancel at 149 + 80 + 15.
  EXPECT_EQ(Shown(*w, "btn_ok"), Rect::FromXywh(149, 149, 80, 30));
  EXPECT_EQ(Shown(*w, "btn_cancel"), Rect::FromXywh(244, 149, 80, 30));

  // The exit question sizes the title label: 10 CJK glyphs of 14 px plus the left padding 10;
  // its height is the padding 10 plus one line.
  w->FindControl("title")->SetText("您确定要退出安装吗？");
  const Rect title = Shown(*w, "title");
  EXPECT_EQ(title.left, 90);
  EXPECT_EQ(title.top, 74);
  EXPECT_EQ(title.width(), 150);
  TextStyle style;
  style.font = kit_->globals().Font("system_14");
  EXPECT_EQ(title.height(), 10 + MeasureText("您", style).height);
}

class SkinGeometryDoubleScale : public SkinGeometry {
 protected:
  SkinGeometryDoubleScale() { scale_ = 200; }
};

TEST_F(SkinGeometryDoubleScale, EveryLogicalPixelIsDoubled) {
  auto w = Open("controls.xml");
  EXPECT_EQ(w->window_size(), (Size{1256, 856}));
  EXPECT_EQ(w->body_rect(), Rect::FromXywh(28, 28, 1200, 800));
  ShowPage(*w, 0);
  // Title padding 30,20: the 40x20 box at x 1228 - 40 = 1188, y 48.
  EXPECT_EQ(Shown(*w, "closebtn"), Rect::FromXywh(1188, 48, 20, 20));
  // Rows: 70 + 56 + 10 = 136 fixed, 664 -> 332 each; button row from 28 + 70 + 332 = 430,
  // installPage at y 430 + 164 = 594; across 1200 - 438 = 762 -> 381: x 409.
  EXPECT_EQ(Shown(*w, "installPage"), Rect::FromXywh(409, 594, 438, 128));
  // Text scales with the font: 7 glyphs of 24 px + 36 padding.
  EXPECT_EQ(Shown(*w, "opt_user").width(), 7 * 24 + 36);
}

}  // namespace
}  // namespace toolkit
