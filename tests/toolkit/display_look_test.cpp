// How the toolkit suits the display: the window and its pictures at the display scale (with the
// pictures' 2x set), text at the desktop's text scale, and a screen without a compositor, where
// no translucent pixel may be drawn. Also the label and scroll bar looks an audit of the layout
// dialect found unused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/toolkit/test_skin.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/skin/skin_path.h"
#include "toolkit/window/headless_driver.h"
#include "toolkit/window/layout_window.h"

namespace toolkit {
namespace {

using toolkit_test::MemorySkin;

std::unique_ptr<LayoutWindow> OpenReal(Toolkit& kit, const char* file) {
  auto w = std::make_unique<LayoutWindow>(kit, "qmvt", file);
  EXPECT_TRUE(w->Create(nullptr, "look")) << w->create_error();
  w->EnsureLayout();
  return w;
}

void ShowPage(Window& w, size_t index) {
  auto* tab = w.FindControlAs<Box>("maintab");
  for (size_t i = 0; i < tab->child_count(); ++i) tab->child_at(i)->SetVisible(i == index);
  w.EnsureLayout();
}

uint32_t PixelAt(cairo_surface_t* image, int x, int y) {
  cairo_surface_flush(image);
  const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

TEST(HighDensityName, TwinBeforeTheExtensionOfTheLastSegment) {
  const std::pair<const char*, const char*> cases[] = {
      {"themes/default/qmvt/bg.png", "themes/default/qmvt/bg@2x.png"},
      {"themes/default/public/bk/bk_shadow.png", "themes/default/public/bk/bk_shadow@2x.png"},
      {"a.b/c", "a.b/c@2x"},
      {"x.tar.png", "x.tar@2x.png"},
      {".hidden", ".hidden@2x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(HighDensityName(in), out) << in;
}

// At scale 2 the window is 600 x 400 layout pixels and twice as many device pixels each way,
// every control twice as far and as large as at scale 1.
TEST(DisplayScale, TheWindowAndEveryControlDoubleAtScaleTwo) {
  auto one = toolkit_test::StartRealSkin(100);
  auto two = toolkit_test::StartRealSkin(200);
  ASSERT_TRUE(one && two);
  auto a = OpenReal(*one, "controls.xml");
  auto b = OpenReal(*two, "controls.xml");
  EXPECT_EQ(a->window_size(), (Size{628, 428}));
  EXPECT_EQ(b->window_size(), (Size{1256, 856}));
  EXPECT_EQ(b->body_rect(), Rect::FromXywh(28, 28, 1200, 800));
  for (size_t page : {0u, 1u, 3u, 4u}) {
    ShowPage(*a, page);
    ShowPage(*b, page);
    for (const char* name : {"installPage", "closebtn", "btn_selpath", "savepath", "openmain", "edt_shouquan"}) {
      const auto ra = HeadlessDriver(*a).RectOf(name);
      const auto rb = HeadlessDriver(*b).RectOf(name);
      ASSERT_EQ(ra.has_value(), rb.has_value()) << name;
      if (!ra) continue;
      // Odd leftovers of the stretch division may fall one device pixel apart.
      const auto near = [](int at2, int at1) { return std::abs(at2 - 2 * at1) <= 1; };
      EXPECT_TRUE(near(rb->left, ra->left) && near(rb->top, ra->top) && near(rb->right, ra->right) &&
                  near(rb->bottom, ra->bottom))
          << name << " page " << page;
      EXPECT_NEAR(rb->width(), 2 * ra->width(), 1) << name;
    }
  }
}

// The painter draws the 2x picture where the skin has one and scales the 1x set where not: a
// skin with only bt3@2x.png shows that one crisp and the 1x background stretched.
TEST(DisplayScale, PicksTheTwinAtScaleTwoAndScalesWhereThereIsNone) {
  auto skin = std::make_shared<MemorySkin>();
  skin->Put("themes/default/global.xml", toolkit_test::TestGlobalXml());
  const auto solid = [](int w, int h, double r, double g, double b) {
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    CairoPtr cr(cairo_create(s.get()));
    cairo_set_source_rgb(cr.get(), r, g, b);
    cairo_paint(cr.get());
    std::string png;
    cairo_surface_write_to_png_stream(
        s.get(),
        [](void* out, const unsigned char* data, unsigned int length) {
          static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
          return CAIRO_STATUS_SUCCESS;
        },
        &png);
    return png;
  };
  skin->Put("themes/default/t/box.png", solid(10, 10, 1, 0, 0));     // red, no twin
  skin->Put("themes/default/t/btn.png", solid(10, 20, 0, 0, 1));     // blue at 1x ...
  skin->Put("themes/default/t/btn@2x.png", solid(20, 40, 0, 1, 0));  // ... green at 2x
  skin->Put("themes/default/t/w.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Window size=\"40,20\"><HBox>"
            "<Label name=\"l\" width=\"20\" height=\"20\" bkimage=\"box.png\"/>"
            "<Button name=\"b\" width=\"auto\" height=\"auto\" normalimage=\"file='btn.png' source='0,0,10,10'\"/>"
            "</HBox></Window>");
  for (int scale : {100, 200}) {
    ToolkitOptions options;
    options.host = HostKind::kHeadless;
    options.scalePercent = scale;
    Toolkit kit(skin, options);
    ASSERT_TRUE(kit.Start("", "themes\\default", "lang\\zh_CN"));
    LayoutWindow w(kit, "t", "w.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.SetShadowAttached(false);
    HeadlessDriver driver(w);
    const Rect button = *driver.RectOf("b");
    // The source part is 10 x 10 layout pixels of either picture: the button sizes to it.
    EXPECT_EQ(button.width(), scale / 10) << scale;
    EXPECT_EQ(button.height(), scale / 10) << scale;
    SurfacePtr image = driver.Render();
    EXPECT_EQ(PixelAt(image.get(), button.left + 1, button.top + 1), scale == 200 ? 0xff00ff00u : 0xff0000ffu);
    EXPECT_EQ(PixelAt(image.get(), button.right - 2, button.bottom - 2), scale == 200 ? 0xff00ff00u : 0xff0000ffu);
    const Rect label = *driver.RectOf("l");
    EXPECT_EQ(PixelAt(image.get(), label.right - 2, label.bottom - 2), 0xffff0000u) << scale;
  }
}

// A desktop text scale of 125 % (Xft.dpi 120) sets text larger without moving anything the layout
// fixes; text of automatic size grows with it.
TEST(TextScale, EnlargesTextWithoutBreakingTheLayout) {
  const auto open = [](int textScale) {
    ToolkitOptions options;
    options.host = HostKind::kHeadless;
    options.textScalePercent = textScale;
    auto kit = std::make_unique<Toolkit>(std::make_shared<FolderSkinSource>(toolkit_test::SkinDir()), options);
    EXPECT_TRUE(kit->Start("", "themes\\default", "lang\\zh_CN"));
    return kit;
  };
  auto plain = open(100);
  auto large = open(125);
  EXPECT_EQ(large->scale_percent(), 100);
  auto a = OpenReal(*plain, "controls.xml");
  auto b = OpenReal(*large, "controls.xml");
  EXPECT_EQ(a->window_size(), b->window_size());
  for (const char* name : {"installPage", "closebtn", "opt_custom"}) {
    EXPECT_EQ(HeadlessDriver(*a).RectOf(name), HeadlessDriver(*b).RectOf(name)) << name;
  }
  const Rect userA = *HeadlessDriver(*a).RectOf("opt_user");
  const Rect userB = *HeadlessDriver(*b).RectOf("opt_user");
  EXPECT_GT(userB.width(), userA.width() + 15);  // "我已阅读并同意": 7 glyphs of 12 px, now 15 px
  // The link still follows the check box without overlapping it, and ends before "自定义".
  const Rect link = *HeadlessDriver(*b).RectOf("btn_user");
  EXPECT_GE(link.left, userB.right);
  EXPECT_LE(link.right, HeadlessDriver(*b).RectOf("opt_custom")->left);
}

// Without a compositor the window is its body alone: no shadow band, and not a single translucent
// pixel. When a compositor starts the shadow comes back around the body, which stays in place.
TEST(NoCompositor, NoShadowAndNoTranslucentPixelUntilOneRuns) {
  auto kit = toolkit_test::StartRealSkin();
  ASSERT_NE(kit, nullptr);
  for (const char* file : {"controls.xml", "popwnd.xml"}) {
    auto w = OpenReal(*kit, file);
    HeadlessDriver driver(*w);
    w->CenterWindow();
    w->ShowWindow();
    const Point composited = driver.host()->Position();
    const Size full = w->window_size();

    driver.host()->SetComposited(false);
    EXPECT_FALSE(w->shadow_shown());
    EXPECT_EQ(w->window_size(), w->body_size()) << file;
    EXPECT_EQ(driver.host()->input_rect(), Rect::FromXywh(0, 0, full.width - 28, full.height - 28));
    EXPECT_EQ(driver.host()->Position(), (Point{composited.x + 14, composited.y + 14})) << "the body moved";
    SurfacePtr image = driver.Render();
    const Size size = w->window_size();
    int translucent = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) translucent += (PixelAt(image.get(), x, y) >> 24) != 0xff;
    }
    EXPECT_EQ(translucent, 0) << file;

    driver.host()->SetComposited(true);
    EXPECT_EQ(w->window_size(), full);
    EXPECT_EQ(driver.host()->Position(), composited);
    image = driver.Render();
    // The band is the shadow again: translucent, dark, fading outwards.
    const uint32_t nearBody = PixelAt(image.get(), full.width / 2, 12);
    EXPECT_GT(nearBody >> 24, 0u);
    EXPECT_LT(nearBody >> 24, 0xffu);
    EXPECT_EQ(PixelAt(image.get(), full.width / 2, 0) >> 24, 0u);
  }
}

// Where the controls paint every pixel of the body opaque, the window leaves its own ground out:
// a page looks the same, pixel for pixel, over the cleared ground of a composited window as over
// the white one of a window without a compositor, where now neither is drawn. The welcome page's
// opaque background covers it; a translucent picture, a faded or placed one, a colour with
// alpha or round corners cover nothing.
TEST(NoCompositor, APageWhoseBackgroundCoversItLooksTheSameWithoutTheWindowsGround) {
  auto kit = toolkit_test::StartRealSkin();
  ASSERT_NE(kit, nullptr);
  auto w = OpenReal(*kit, "controls.xml");
  HeadlessDriver driver(*w);
  w->ShowWindow();
  int covered = 0;
  for (size_t page = 0; page < 4; ++page) {
    ShowPage(*w, page);
    driver.host()->SetComposited(true);
    const SurfacePtr composited = driver.Render();
    const Rect body = w->body_rect();
    driver.host()->SetComposited(false);
    w->EnsureLayout();
    const Size size = w->window_size();
    if (!w->root()->CoversOpaquely({0, 0, size.width, size.height})) continue;
    ++covered;
    const SurfacePtr plain = driver.Render();
    int differing = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        differing += PixelAt(plain.get(), x, y) != PixelAt(composited.get(), body.left + x, body.top + y);
      }
    }
    EXPECT_EQ(differing, 0) << "page " << page;
  }
  EXPECT_GE(covered, 1) << "the welcome page's background covers it";

  ShowPage(*w, 0);
  Control* page = w->FindControl("page1");
  ASSERT_NE(page, nullptr);
  const Rect all = page->rect();
  EXPECT_TRUE(page->CoversOpaquely(all));
  EXPECT_TRUE(page->CoversOpaquely({all.left + 5, all.top + 5, all.left + 50, all.top + 50}));
  EXPECT_FALSE(page->CoversOpaquely({all.left, all.top, all.right + 1, all.bottom})) << "beyond it";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> attributes;
    bool covers;
  };
  for (const Case& c : std::vector<Case>{
           {"an opaque colour", {{"bkcolor", "#FF336699"}}, true},
           {"a colour with alpha", {{"bkcolor", "#80336699"}}, false},
           {"an opaque colour with round corners", {{"bkcolor", "#FF336699"}, {"borderround", "4,4"}}, false},
           {"a picture without alpha", {{"bkimage", "bg.png"}}, true},
           {"a picture with alpha", {{"bkimage", "logo.png"}}, false},
           {"a faded picture", {{"bkimage", "file='bg.png' fade='200'"}}, false},
           {"a picture in a place of its own", {{"bkimage", "file='bg.png' dest='0,0,10,10'"}}, false},
           {"a part of a picture", {{"bkimage", "file='bg.png' source='0,0,10,10'"}}, false},
           {"nothing", {}, false}}) {
    std::unique_ptr<Control> label = w->CreateControl("Label");
    for (const auto& [name, value] : c.attributes) ASSERT_TRUE(label->SetAttribute(name, value)) << c.what;
    label->Arrange({0, 0, 100, 40});
    EXPECT_EQ(label->CoversOpaquely({0, 0, 100, 40}), c.covers) << c.what;
    label->SetVisible(false);
    EXPECT_FALSE(label->CoversOpaquely({0, 0, 100, 40})) << c.what << ", hidden";
  }
}

// "fadealpha" in the scroll bar class: the thumb shows while the mouse is over the text box,
// fading in and out; at rest it is not drawn.
TEST(ScrollBarFade, TheThumbFadesInUnderTheMouseAndOutAfter) {
  auto kit = toolkit_test::StartRealSkin();
  ASSERT_NE(kit, nullptr);
  auto w = OpenReal(*kit, "controls.xml");
  ShowPage(*w, 4);
  auto* edit = w->FindControlAs<RichEdit>("edt_shouquan");
  std::string text;
  for (int i = 0; i < 80; ++i) text += "许可协议的第" + std::to_string(i) + "行。\n";
  edit->SetText(text);
  w->EnsureLayout();
  const VScrollBar& bar = edit->scroll_bar();
  ASSERT_TRUE(bar.IsNeeded());
  EXPECT_TRUE(bar.fades());
  const auto now = VScrollBar::Clock::now();
  EXPECT_EQ(bar.ThumbOpacity(now), 0);

  const Rect thumb = bar.ThumbRect();
  const auto thumbInk = [&] {
    SurfacePtr image = HeadlessDriver(*w).Render();
    // The thumb is drawn over white: any pixel in its middle column off white is its ink.
    int ink = 0;
    for (int y = thumb.top; y < thumb.bottom; ++y) ink += PixelAt(image.get(), (thumb.left + thumb.right) / 2, y) != 0xffffffffu;
    return ink;
  };
  EXPECT_EQ(thumbInk(), 0) << "a thumb at rest";

  auto& mutableBar = const_cast<VScrollBar&>(bar);
  mutableBar.SetHostHot(true, now);
  EXPECT_EQ(bar.ThumbOpacity(now), 0);
  EXPECT_EQ(bar.ThumbOpacity(now + VScrollBar::kFadeTime / 2), 127);
  EXPECT_EQ(bar.ThumbOpacity(now + VScrollBar::kFadeTime), 255);
  // Leaving half-way fades out from where it had got to.
  mutableBar.SetHostHot(false, now + VScrollBar::kFadeTime / 2);
  EXPECT_EQ(bar.ThumbOpacity(now + VScrollBar::kFadeTime / 2), 127);
  EXPECT_EQ(bar.ThumbOpacity(now + VScrollBar::kFadeTime), 64);  // each fade takes the whole time
  EXPECT_EQ(bar.ThumbOpacity(now + VScrollBar::kFadeTime * 2), 0);

  // Through the window: the mouse over the box brings the thumb, fully once the fade is over.
  HeadlessDriver driver(*w);
  driver.MoveTo({edit->rect().left + 20, edit->rect().top + 20});
  EXPECT_GT(bar.ThumbOpacity(VScrollBar::Clock::now() + VScrollBar::kFadeTime), 250);
  std::this_thread::sleep_for(VScrollBar::kFadeTime + std::chrono::milliseconds(50));
  EXPECT_GT(thumbInk(), 10) << "no thumb under the mouse";
  driver.MoveTo({2, 2});
  EXPECT_EQ(bar.ThumbOpacity(VScrollBar::Clock::now() + VScrollBar::kFadeTime), 0);
}

// A label's hot and pushed text colours show under the mouse and while pressed (outside the
// caption band, where a press does not move the window).
TEST(LabelColours, HotAndPushedTextColoursAreDrawn) {
  auto skin = std::make_shared<MemorySkin>();
  skin->Put("themes/default/global.xml", toolkit_test::TestGlobalXml());
  skin->Put("themes/default/t/w.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Window size=\"200,100\" caption=\"0,0,0,20\"><VBox>"
            "<Label height=\"40\"/>"
            "<Label name=\"l\" width=\"120\" height=\"40\" font=\"system_14\" text=\"■■■■■■\" "
            "normaltextcolor=\"#ff000000\" hottextcolor=\"#ffff0000\" pushedtextcolor=\"#ff0000ff\"/>"
            "</VBox></Window>");
  ToolkitOptions options;
  options.host = HostKind::kHeadless;
  Toolkit kit(skin, options);
  ASSERT_TRUE(kit.Start("", "themes\\default", "lang\\zh_CN"));
  LayoutWindow w(kit, "t", "w.xml");
  ASSERT_TRUE(w.Create(nullptr, "t"));
  w.SetShadowAttached(false);
  HeadlessDriver driver(w);
  const Rect r = *driver.RectOf("l");
  // The most saturated ink pixel of the label's text.
  const auto ink = [&] {
    SurfacePtr image = driver.Render();
    uint32_t darkest = 0;
    uint32_t best = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = PixelAt(image.get(), x, y);
        if ((p >> 24) > best) {
          best = p >> 24;
          darkest = p;
        }
      }
    }
    return darkest & 0xffffffu;
  };
  EXPECT_EQ(ink(), 0x000000u);
  const Point inside{r.left + 5, r.top + 5};
  driver.MoveTo(inside);
  EXPECT_TRUE(w.FindControl("l")->IsHot());
  EXPECT_EQ(ink(), 0xff0000u);
  driver.Press(inside);
  EXPECT_EQ(ink(), 0x0000ffu);
  driver.Release(inside);
  EXPECT_EQ(ink(), 0xff0000u);
  driver.Leave();
  EXPECT_EQ(ink(), 0x000000u);
  EXPECT_EQ(driver.host()->move_drags(), 0);
}

// A multi-line label of automatic width is as wide as its longest line (it used to be measured
// one pixel wide, a glyph per line); offered less room, it wraps at the room offered.
TEST(WrappedLabel, AutomaticWidthFitsItsLines) {
  auto skin = std::make_shared<MemorySkin>();
  skin->Put("themes/default/global.xml", toolkit_test::TestGlobalXml());
  skin->Put("themes/default/t/w.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Window size=\"300,200\"><VBox><HBox height=\"auto\">"
            "<Label name=\"two\" singleline=\"false\" font=\"system_14\" text=\"安装安装&#10;安装\"/>"
            "</HBox><HBox width=\"60\" height=\"auto\">"
            "<Label name=\"narrow\" singleline=\"false\" font=\"system_14\" text=\"安装安装安装安装\"/>"
            "</HBox><Label/></VBox></Window>");
  ToolkitOptions options;
  options.host = HostKind::kHeadless;
  Toolkit kit(skin, options);
  ASSERT_TRUE(kit.Start("", "themes\\default", "lang\\zh_CN"));
  LayoutWindow w(kit, "t", "w.xml");
  ASSERT_TRUE(w.Create(nullptr, "t"));
  HeadlessDriver driver(w);
  const Rect two = *driver.RectOf("two");
  EXPECT_EQ(two.width(), 56);  // four glyphs of 14 px
  const int line = two.height() / 2;
  EXPECT_GE(line, 14);
  const Rect narrow = *driver.RectOf("narrow");
  EXPECT_LE(narrow.width(), 60);
  EXPECT_GE(narrow.height(), 2 * line - 1);  // eight glyphs wrapped into two lines of four
  EXPECT_LE(narrow.height(), 2 * line + 1);
}

}  // namespace
}  // namespace toolkit
