// Pixels of the real skin's pages from the headless host, against reference images kept beside
// the tests. Re-draw them with the target toolkit_update_references and look at them before
// committing.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/toolkit/reference_image.h"
#include "tests/toolkit/test_skin.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/progress.h"
#include "toolkit/paint/text_painter.h"
#include "toolkit/window/headless_driver.h"

namespace toolkit {
namespace {

// Binary mode keeps the bytes as they are, line ends included. A file that cannot be opened gives
// an empty string rather than an error, so it shows up only as a picture that differs.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Licence() { return ReadText(std::filesystem::path(VANTORIA_RESOURCES_DIR) / "licence.txt"); }
// The local profile's English agreement.
std::string EnglishLicence() {
  return ReadText(std::filesystem::path(VANTORIA_RESOURCES_DIR) / "../product/profiles/licence_en_US.txt");
}

void ShowPage(Window& w, size_t index) {
  auto* tab = w.FindControlAs<Box>("maintab");
  for (size_t i = 0; i < tab->child_count(); ++i) tab->child_at(i)->SetVisible(i == index);
}

// The texts the installer's code puts in, so the pictures are the pages a user sees.
void SetInstallerTexts(Window& w) {
  w.FindControl("setup_name_pg1")->SetText("Vantoria");
  w.FindControl("setup_name_pg4")->SetText("Vantoria");
  w.FindControl("savepath")->SetText("/home/user/.local/share/Corvandel/");
  w.FindControl("savepath_msg")->SetText("所需空间：28.8MB 可用空间：100.00G");
  // Keep this value equal to the percentage in the message below, so that bar and text agree in
  // the picture.
  w.FindControlAs<Progress>("progress")->SetValue(37);
  w.FindControl("progress_msg")->SetText("正在安装，请不要关闭：37%");
  w.FindControl("edt_shouquan")->SetText(Licence());
}

// The same in English, with the longest failure cause, which has to fit the progress page.
void SetEnglishTexts(Window& w) {
  // This call has to come first: it writes the Chinese texts that the lines below replace. The
  // product names, the path and the bar's 37 stay as it set them.
  SetInstallerTexts(w);
  w.FindControl("savepath_msg")->SetText("Space required: 28.8MB  Available: 100.00G");
  w.FindControl("progress_msg")->SetText("Installing 37%. Please don't close this window.");
  w.FindControl("edt_shouquan")->SetText(EnglishLicence());
}

// Builds on the English texts, so the bar still stands at 37 beside the failure message. The two
// controls are made visible here because the pictures of normal progress are taken without this
// step.
void SetEnglishFailure(Window& w) {
  SetEnglishTexts(w);
  w.FindControl("progress_msg")->SetText(
      "Installation failed: the install folder cannot be written to. Go back and choose another location.");
  w.FindControl("failed_close")->SetVisible(true);
  w.FindControl("failed_actions")->SetVisible(true);
}

void EnglishExit(Window& w) { w.FindControl("title")->SetText("Are you sure you want to quit Setup?"); }

// One row of the table below, and one test. The last two members have defaults, so a Chinese row
// at scale 100 ends after its function; a row that names a language must spell out the scale
// before it.
struct Scene {
  const char* reference;
  const char* layout;
  std::function<void(Window&)> prepare;
  int scalePercent = 100;  // "@2x" references: the display at scale 2, pictures from the 2x set
  const char* language = "lang\\zh_CN";
};

constexpr const char* kEnglish = "lang\\en_US";

// To add a page, add a row and draw its reference. The names must still differ once cut at the
// first dot and cleaned for the test name, because GoogleTest refuses duplicates.
const Scene kScenes[] = {
    {"page0-welcome.png", "controls.xml", [](Window& w) { SetInstallerTexts(w); ShowPage(w, 0); }},
    {"page1-custom.png", "controls.xml", [](Window& w) { SetInstallerTexts(w); ShowPage(w, 1); }},
    {"page2-progress.png", "controls.xml", [](Window& w) { SetInstallerTexts(w); ShowPage(w, 2); }},
    {"page3-finish.png", "controls.xml", [](Window& w) { SetInstallerTexts(w); ShowPage(w, 3); }},
    {"page4-licence.png", "controls.xml", [](Window& w) { SetInstallerTexts(w); ShowPage(w, 4); }},
    {"popup-exit.png", "popwnd.xml", [](Window& w) { w.FindControl("title")->SetText("您确定要退出安装吗？"); }},
    {"page0-welcome@2x.png", "controls.xml", [](Window& w) { SetInstallerTexts(w); ShowPage(w, 0); }, 200},
    {"page1-custom@2x.png", "controls.xml", [](Window& w) { SetInstallerTexts(w); ShowPage(w, 1); }, 200},
    {"page2-progress@2x.png", "controls.xml", [](Window& w) { SetInstallerTexts(w); ShowPage(w, 2); }, 200},
    {"page3-finish@2x.png", "controls.xml", [](Window& w) { SetInstallerTexts(w); ShowPage(w, 3); }, 200},
    {"page4-licence@2x.png", "controls.xml", [](Window& w) { SetInstallerTexts(w); ShowPage(w, 4); }, 200},
    {"popup-exit@2x.png", "popwnd.xml", [](Window& w) { w.FindControl("title")->SetText("您确定要退出安装吗？"); }, 200},
    // English, for every desktop not set to Chinese: the longer texts fit their boxes.
    {"en/page0-welcome.png", "controls.xml", [](Window& w) { SetEnglishTexts(w); ShowPage(w, 0); }, 100, kEnglish},
    {"en/page1-custom.png", "controls.xml", [](Window& w) { SetEnglishTexts(w); ShowPage(w, 1); }, 100, kEnglish},
    {"en/page2-progress.png", "controls.xml", [](Window& w) { SetEnglishTexts(w); ShowPage(w, 2); }, 100, kEnglish},
    {"en/page2-failed.png", "controls.xml", [](Window& w) { SetEnglishFailure(w); ShowPage(w, 2); }, 100, kEnglish},
    {"en/page3-finish.png", "controls.xml", [](Window& w) { SetEnglishTexts(w); ShowPage(w, 3); }, 100, kEnglish},
    {"en/page4-licence.png", "controls.xml", [](Window& w) { SetEnglishTexts(w); ShowPage(w, 4); }, 100, kEnglish},
    {"en/popup-exit.png", "popwnd.xml", EnglishExit, 100, kEnglish},
    {"en/page0-welcome@2x.png", "controls.xml", [](Window& w) { SetEnglishTexts(w); ShowPage(w, 0); }, 200, kEnglish},
    {"en/page1-custom@2x.png", "controls.xml", [](Window& w) { SetEnglishTexts(w); ShowPage(w, 1); }, 200, kEnglish},
    {"en/page2-progress@2x.png", "controls.xml", [](Window& w) { SetEnglishTexts(w); ShowPage(w, 2); }, 200, kEnglish},
    {"en/page2-failed@2x.png", "controls.xml", [](Window& w) { SetEnglishFailure(w); ShowPage(w, 2); }, 200, kEnglish},
    {"en/page3-finish@2x.png", "controls.xml", [](Window& w) { SetEnglishTexts(w); ShowPage(w, 3); }, 200, kEnglish},
    {"en/page4-licence@2x.png", "controls.xml", [](Window& w) { SetEnglishTexts(w); ShowPage(w, 4); }, 200, kEnglish},
    {"en/popup-exit@2x.png", "popwnd.xml", EnglishExit, 200, kEnglish},
};

class Rendering : public ::testing::TestWithParam<Scene> {};

// Each scene starts its own toolkit, so no text, page or scale carries over from another. The
// window is declared after the toolkit it refers to and is therefore destroyed before it.
TEST_P(Rendering, MatchesTheReferenceImage) {
  const Scene& scene = GetParam();
  auto kit = toolkit_test::StartRealSkin(scene.scalePercent, scene.language);
  ASSERT_NE(kit, nullptr);
  LayoutWindow w(*kit, "qmvt", scene.layout);
  ASSERT_TRUE(w.Create(nullptr, "render")) << w.create_error();
  // Runs only after Create, since the controls it looks up by name come from the built layout, and
  // before Render, so the picture shows its changes.
  scene.prepare(w);
  HeadlessDriver driver(w);
  SurfacePtr image = driver.Render();
  toolkit_test::ExpectMatchesReference(image.get(), std::filesystem::path(TOOLKIT_REFERENCE_DIR) / scene.reference);
}

INSTANTIATE_TEST_SUITE_P(Pages, Rendering, ::testing::ValuesIn(kScenes), [](const auto& paramInfo) {
  std::string name = paramInfo.param.reference;
  name = name.substr(0, name.find('.'));
  for (char& c : name) {
    // A reference name with any other special character needs that character added here.
    if (c == '-' || c == '@' || c == '/') c = '_';
  }
  return name;
});

// Pango quietly substitutes another face when the one asked for is not installed, so the test
// loads the font and checks what it got.
TEST(Fonts, SystemFaceIsTheCjkFaceAndChineseHasGlyphs) {
  EXPECT_EQ(ResolveFamily("system"), "WenQuanYi Micro Hei");
  // The default map belongs to Pango and is not released here; the context made from it is, at the
  // end.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* desc = pango_font_description_from_string("WenQuanYi Micro Hei");
  // An absolute size is in device units times PANGO_SCALE, so the text is 14 pixels whatever the
  // resolution in dots per inch.
  pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
  PangoFont* font = pango_font_map_load_font(map, context, desc);
  ASSERT_NE(font, nullptr);
  // Describes the font that was loaded; desc would merely repeat the request.
  PangoFontDescription* loaded = pango_font_describe(font);
  EXPECT_STREQ(pango_font_description_get_family(loaded), "WenQuanYi Micro Hei")
      << "the package fonts-wqy-microhei must be installed";
  pango_font_description_free(loaded);
  g_object_unref(font);
  pango_font_description_free(desc);

  // Every face the layouts use sets these texts without a single missing glyph.
  for (const char* face : {"system", "arial"}) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* d = pango_font_description_from_string(ResolveFamily(face).c_str());
    pango_font_description_set_absolute_size(d, 14 * PANGO_SCALE);
    // The layout keeps its own copy of the description, so d can be freed before the layout.
    pango_layout_set_font_description(layout, d);
    const char* text = "立即安装 我已阅读并同意《用户使用许可协议》 正在安装，请不要关闭：37% <返回";
    pango_layout_set_text(layout, text, -1);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << face;
    pango_font_description_free(d);
    g_object_unref(layout);
  }
  g_object_unref(context);
}

TEST(TextLayout, EllipsisAndMeasuring) {
  TextStyle style;
  style.font = FontSpec{"system", 14, false, false, false};
  const Size one = MeasureText("安", style);
  EXPECT_EQ(one.width, 14);  // a CJK glyph is one em wide
  const Size ten = MeasureText("安装安装安装安装安装", style);
  EXPECT_EQ(ten.width, 140);
  // Wrapping multi-line text at 70 pixels gives two lines of five glyphs.
  style.singleLine = false;
  // Two lines; line heights are fractional, so the sum may round one pixel below twice one line.
  const int oneLine = MeasureText("安", style).height;
  EXPECT_GE(MeasureText("安装安装安装安装安装", style, 70).height, 2 * oneLine - 1);
  EXPECT_LE(MeasureText("安装安装安装安装安装", style, 70).height, 2 * oneLine);

  // An ellipsised single line draws nothing past its box.
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 30));
  CairoPtr cr(cairo_create(surface.get()));
  // Turned back on because the wrapping check above cleared it.
  style.singleLine = true;
  style.endEllipsis = true;
  // The box is only the left half of the 200 pixel surface; the right half is there to catch ink
  // that runs over.
  DrawText(cr.get(), "/home/user/a/very/long/folder/name/that/does/not/fit/Corvandel/", {0, 0, 100, 30}, style);
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  int inkInside = 0;
  int inkOutside = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 200; ++x) {
      // A new surface is fully transparent, so any alpha above zero is ink. ARGB32 is a native
      // 32-bit value with alpha in its top byte, which is byte 3 on a little-endian machine. With
      // a stride of 800, the pixel at x 10, y 2 has its alpha at 1600 + 40 + 3 = 1643.
      if (data[y * stride + x * 4 + 3] == 0) continue;
      (x < 100 ? inkInside : inkOutside)++;
    }
  }
  // Without this lower bound a blank picture would pass the check below.
  EXPECT_GT(inkInside, 50);
  EXPECT_EQ(inkOutside, 0);
}

}  // namespace
}  // namespace toolkit
