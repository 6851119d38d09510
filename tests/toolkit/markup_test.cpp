/*
 * Checks how global XML, layout XML and language string tables turn into fonts, colours, classes
 * and controls, in a toolkit run headless. Most tests write a layout into an in-memory skin, build
 * a window from it, lay it out and read the resulting properties back from controls found by name.
 * Order matters throughout: a file must be in the skin before the call that reads it, so the
 * global file and string table go in before the toolkit starts and a layout before its window is
 * created. A few tests drive the global resources or the string table directly, without a window.
 */
#include <gtest/gtest.h>

#include "tests/toolkit/test_skin.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/markup/global_resources.h"
#include "toolkit/window/layout_window.h"

namespace toolkit {
namespace {

using toolkit_test::MemorySkin;

// A headless toolkit over an in-memory skin holding the test global file and one layout.
class LayoutFixture : public ::testing::Test {
 protected:
  // Leaves the language folder without a string table, so a test that needs texts has to add one
  // and start a new toolkit. A failed start ends the test here, before its body runs.
  void SetUp() override {
    skin_ = std::make_shared<MemorySkin>();
    skin_->Put("themes/default/global.xml", toolkit_test::TestGlobalXml());
    ToolkitOptions options;
    options.host = HostKind::kHeadless;
    kit_ = std::make_unique<Toolkit>(skin_, options);
    // The folder is given with backslashes while the skin was filled under forward slashes; both
    // spellings must reach the same file.
    ASSERT_TRUE(kit_->Start("", "themes\\default", "lang\\zh_CN"));
  }

  // Writes the body to one fixed path, so each call replaces the previous layout and a test can
  // load many in a loop. Create is checked with EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  std::unique_ptr<LayoutWindow> Load(const std::string& body, const std::string& windowAttrs = "size=\"200,100\"") {
    skin_->Put("themes/default/t/w.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Window " + windowAttrs + ">" + body + "</Window>");
    auto window = std::make_unique<LayoutWindow>(*kit_, "t", "w.xml");
    EXPECT_TRUE(window->Create(nullptr, "test")) << window->create_error();
    // Gives the controls their rectangles, which tests reading rect() depend on.
    window->EnsureLayout();
    return window;
  }

  // Shared with the toolkit, so files a test puts in later are seen by windows created afterwards.
  std::shared_ptr<MemorySkin> skin_;
  std::unique_ptr<Toolkit> kit_;
};

// An unknown font name falls back to the default font instead of failing. Loading reports false
// both for well-formed XML with another root element and for a Global element that is never
// closed.
TEST(GlobalFile, FontsColoursAndClasses) {
  GlobalResources globals;
  ASSERT_TRUE(globals.LoadFromXml(toolkit_test::TestGlobalXml()));
  EXPECT_EQ(globals.DefaultFont(), (FontSpec{"system", 12, false, false, false}));
  EXPECT_EQ(globals.Font("arial_bold_16"), (FontSpec{"arial", 16, true, false, false}));
  EXPECT_EQ(globals.Font("no_such_font"), globals.DefaultFont());
  EXPECT_EQ(globals.Colour("darkcolor"), 0xff333333u);
  const AttributeList* cls = globals.Class("redbox");
  ASSERT_NE(cls, nullptr);
  // "_value" enters the list as "value"; order is kept.
  EXPECT_EQ(*cls, (AttributeList{{"bkcolor", "#ffff0000"}, {"width", "30"}, {"value", "7"}}));
  EXPECT_FALSE(globals.LoadFromXml("<Window/>"));
  EXPECT_FALSE(globals.LoadFromXml("<Global>"));
}

TEST(GlobalFile, RealThemeRegistersEverything) {
  auto kit = toolkit_test::StartRealSkin();
  ASSERT_NE(kit, nullptr);
  // Exact totals for the real theme: adding or removing a font, colour or class there means
  // changing these numbers too.
  EXPECT_EQ(kit->globals().font_count(), 32u);
  EXPECT_EQ(kit->globals().colour_count(), 47u);
  EXPECT_EQ(kit->globals().class_count(), 42u);
  EXPECT_EQ(kit->globals().DefaultFont().size, 12);
  EXPECT_EQ(kit->globals().Colour("textBlack"), 0xff3083feu);
  EXPECT_EQ(kit->globals().Colour("bk_main_wnd_Color2"), 0xfffafafau);
  // The Chinese string table of the language folder the installer starts with.
  EXPECT_TRUE(kit->has_string_table());
  EXPECT_EQ(kit->language(), "zh_CN");
  EXPECT_EQ(kit->strings().Find("install_now"), "立即安装");
}

// Start succeeds without a string table, unlike without a global file. The language is the last
// folder of the path, with the trailing separator ignored: "lang\fr_FR\" gives "fr_FR".
TEST(StringTableLookup, AMissingTableLeavesKeysAsWritten) {
  auto skin = std::make_shared<MemorySkin>();
  skin->Put("themes/default/global.xml", toolkit_test::TestGlobalXml());
  ToolkitOptions options;
  options.host = HostKind::kHeadless;
  Toolkit kit(skin, options);
  ASSERT_TRUE(kit.Start("", "themes\\default", "lang\\fr_FR\\"));
  EXPECT_FALSE(kit.has_string_table());
  EXPECT_TRUE(kit.strings().empty());
  EXPECT_EQ(kit.language(), "fr_FR");
  EXPECT_EQ(kit.strings().Resolve("%{ok}"), "%{ok}");
}

// A value is replaced only if it is "%{key}" from first to last character and the key is in the
// table. A key with an empty text resolves to "", whereas a missing key leaves the value as
// written, so the two cases stay distinct.
TEST(StringTableLookup, OnlyAWholeKeyValueNamesAText) {
  StringTable table;
  table.LoadFromIni("ok=OK\nempty=\n");
  const struct {
    const char* value;
    const char* resolved;
  } cases[] = {
      {"%{ok}", "OK"},       {"%{empty}", ""},        {"%{missing}", "%{missing}"}, {"ok", "ok"},
      {"x%{ok}", "x%{ok}"},  {"%{ok}x", "%{ok}x"},    {"%{}", "%{}"},               {"%{ok", "%{ok"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(table.Resolve(c.value), c.resolved) << c.value;
}

// The comment, the section header and the line without "=" add no entries, which is why the size
// is 1. Blanks around "=" and the carriage return do not end up in the key or the text.
TEST(StringTableLookup, PresentTableIsLoadedFromTheLanguageFolder) {
  auto skin = std::make_shared<MemorySkin>();
  skin->Put("themes/default/global.xml", toolkit_test::TestGlobalXml());
  skin->Put("lang/zh_CN/gdstrings.ini", "; comment\n[strings]\nSTRID_OK = 确定\r\nbroken line\n");
  ToolkitOptions options;
  options.host = HostKind::kHeadless;
  Toolkit kit(skin, options);
  ASSERT_TRUE(kit.Start("", "themes\\default", "lang\\zh_CN"));
  EXPECT_TRUE(kit.has_string_table());
  EXPECT_EQ(kit.strings().Find("STRID_OK"), "确定");
  EXPECT_EQ(kit.strings().size(), 1u);
}

TEST(ToolkitStart, MissingGlobalFileIsReported) {
  auto skin = std::make_shared<MemorySkin>();
  ToolkitOptions options;
  options.host = HostKind::kHeadless;
  Toolkit kit(skin, options);
  EXPECT_FALSE(kit.Start("", "themes\\default", "lang\\zh_CN"));
}

TEST_F(LayoutFixture, AttributesNamingAKeyTakeTheLanguagesText) {
  skin_->Put("lang/zh_CN/gdstrings.ini", "ok=确定\nwide=90\n");
  // The toolkit from SetUp started before the table existed, so a new one is started over the same
  // skin.
  kit_ = std::make_unique<Toolkit>(skin_, ToolkitOptions{HostKind::kHeadless});
  ASSERT_TRUE(kit_->Start("", "themes\\default", "lang\\zh_CN"));
  auto w = Load("<HBox><Button name=\"b\" width=\"%{wide}\" text=\"%{ok}\" tooltiptext=\"%{gone}\"/>"
                "<Label name=\"l\" text=\"100%{ok}\"/></HBox>");
  Control* b = w->FindControl("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text(), "确定");
  // The key is resolved before the width is parsed: "%{wide}" becomes "90" and then 90 pixels.
  EXPECT_EQ(b->rect().width(), 90);
  EXPECT_EQ(b->ShownToolTip(), "%{gone}");  // a gap in the table shows
  EXPECT_EQ(w->FindControl("l")->text(), "100%{ok}");
}

// The unknown attribute "frobnicate" does not stop the window from being created, and the two
// blanks inside the text both survive.
TEST_F(LayoutFixture, EntitiesWhiteSpaceAndWrittenOrder) {
  auto w = Load(
      "<VBox><Button name=\"b\" width=\"40\" width=\"70\" text=\"&lt;返回 &amp;  &quot;x&quot;\" frobnicate=\"1\"/>"
      "</VBox>");
  Control* b = w->FindControl("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text(), "<返回 &  \"x\"");
  // pugixml keeps both copies of a duplicate attribute; applied in order, the later one wins.
  EXPECT_EQ(b->width(), Length::Fixed(70));
}

// White space in attribute values stays as written: literal tabs and line breaks too (an XML
// parser's default mode would turn them into blanks), in layouts and in global classes alike.
TEST_F(LayoutFixture, TabsAndLineBreaksInAttributeValuesStayAsWritten) {
  auto w = Load("<VBox><Label name=\"l\" text=\"一\t二\n三\r\n四\" tooltiptext=\"a\tb\"/></VBox>");
  EXPECT_EQ(w->FindControl("l")->text(), "一\t二\n三\n四");  // XML's line-end rule: CR LF is LF
  EXPECT_EQ(w->FindControl("l")->tooltip(), "a\tb");
  GlobalResources globals;
  ASSERT_TRUE(globals.LoadFromXml("<Global><Class name=\"c\" text=\"x\ty\nz\"/></Global>"));
  EXPECT_EQ(*globals.Class("c"), (AttributeList{{"text", "x\ty\nz"}}));
}

// Pins what a control gets when the layout says nothing; changing a default moves every layout
// that leaves the attribute out. Containers and the rich edit stretch, while text controls size to
// their content.
TEST_F(LayoutFixture, DefaultsOfEachControl) {
  auto w = Load(
      "<VBox name=\"v\"><HBox name=\"h\"/><Label name=\"l\"/><Button name=\"b\"/><CheckBox name=\"c\"/>"
      "<Progress name=\"p\"/><RichEdit name=\"r\"/></VBox>");
  for (const char* name : {"v", "h", "r"}) {
    EXPECT_EQ(w->FindControl(name)->width(), Length::Stretch()) << name;
    EXPECT_EQ(w->FindControl(name)->height(), Length::Stretch()) << name;
  }
  for (const char* name : {"l", "b", "c"}) {
    EXPECT_EQ(w->FindControl(name)->width(), Length::Auto()) << name;
    EXPECT_EQ(w->FindControl(name)->height(), Length::Auto()) << name;
  }
  EXPECT_EQ(w->FindControl("p")->height(), Length::Fixed(12));
  auto* label = w->FindControlAs<Label>("l");
  EXPECT_EQ(label->text_halign(), TextHAlign::kLeft);
  EXPECT_EQ(label->text_valign(), TextVAlign::kTop);
  auto* button = w->FindControlAs<Button>("b");
  EXPECT_EQ(button->text_halign(), TextHAlign::kCenter);
  EXPECT_EQ(button->text_valign(), TextVAlign::kCenter);
  EXPECT_TRUE(button->end_ellipsis());
  auto* progress = w->FindControlAs<Progress>("p");
  EXPECT_EQ(progress->min_value(), 0);
  EXPECT_EQ(progress->max_value(), 100);
  EXPECT_EQ(progress->value(), 0);
  EXPECT_TRUE(progress->horizontal());
  EXPECT_TRUE(w->FindControl("v")->IsVisible());
}

// "left" also moves the text to the top, as the first button shows by losing its centred default.
// "center" changes the horizontal place only, so a button stays vertically centred and a label
// stays at the top.
TEST_F(LayoutFixture, AlignAttribute) {
  auto w = Load("<VBox><Button name=\"left\" align=\"left\"/><Button name=\"centre\" align=\"center\"/>"
                "<Label name=\"lc\" align=\"center\"/></VBox>");
  auto* left = w->FindControlAs<Button>("left");
  EXPECT_EQ(left->text_halign(), TextHAlign::kLeft);
  EXPECT_EQ(left->text_valign(), TextVAlign::kTop);
  auto* centre = w->FindControlAs<Button>("centre");
  EXPECT_EQ(centre->text_halign(), TextHAlign::kCenter);
  EXPECT_EQ(centre->text_valign(), TextVAlign::kCenter);  // vertical place unchanged
  auto* lc = w->FindControlAs<Label>("lc");
  EXPECT_EQ(lc->text_halign(), TextHAlign::kCenter);
  EXPECT_EQ(lc->text_valign(), TextVAlign::kTop);
}

// The class's attributes are applied at the point where "class" is written, so among class and own
// attributes the later one wins. The class sets width 30.
TEST_F(LayoutFixture, ClassAttributeAppliesTheGlobalListInPlace) {
  auto w = Load("<HBox><Label name=\"a\" class=\"redbox\"/><Label name=\"b\" class=\"redbox\" width=\"50\"/>"
                "<Label name=\"c\" width=\"50\" class=\"redbox\"/></HBox>");
  EXPECT_EQ(w->FindControl("a")->width(), Length::Fixed(30));
  EXPECT_EQ(w->FindControl("b")->width(), Length::Fixed(50));  // written after the class: wins
  EXPECT_EQ(w->FindControl("c")->width(), Length::Fixed(30));  // the class came later
}

// The maximum is kept at least one above the minimum, and the value is held between them. With min
// 50, max 50 and value 70, max becomes 51, value 51 and the fraction (51 - 50) / (51 - 50) = 1.
// With min 5 and max 2, max becomes 6 and the default value 0 rises to 5.
TEST_F(LayoutFixture, ProgressClampsAndRaisesMax) {
  struct Case {
    const char* attrs;
    double value;
    int min;
    int max;
    double fraction;
  } cases[] = {
      {"value=\"150\"", 100, 0, 100, 1.0},                 // above max: full
      {"min=\"10\" value=\"-5\"", 10, 10, 100, 0.0},       // below min: empty
      {"min=\"50\" max=\"50\" value=\"70\"", 51, 50, 51, 1.0},  // max raised to min + 1
      {"min=\"5\" max=\"2\"", 5, 5, 6, 0.0},
      {"value=\"37\"", 37, 0, 100, 0.37},
  };
  for (const Case& c : cases) {
    auto w = Load(std::string("<VBox><Progress name=\"p\" ") + c.attrs + "/></VBox>");
    auto* p = w->FindControlAs<Progress>("p");
    EXPECT_EQ(p->value(), c.value) << c.attrs;
    EXPECT_EQ(p->min_value(), c.min) << c.attrs;
    EXPECT_EQ(p->max_value(), c.max) << c.attrs;
    EXPECT_DOUBLE_EQ(p->Fraction(), c.fraction) << c.attrs;
  }
  auto w = Load("<VBox><Progress name=\"p\"/></VBox>");
  auto* p = w->FindControlAs<Progress>("p");
  // Values set at run time are clamped in the same way as those from the layout.
  p->SetValue(250.5);
  EXPECT_EQ(p->value(), 100);
  p->SetValue(-1);
  EXPECT_EQ(p->value(), 0);
}

// The search does not skip hidden branches, so the button on the hidden page is found first. It
// carries no visible attribute itself; its parent makes it not shown.
TEST_F(LayoutFixture, DuplicateNamesFindTheFirstInLayoutOrderAlsoWhenHidden) {
  auto w = Load(
      "<VBox><VBox name=\"page0\" visible=\"false\"><Button name=\"dup\" text=\"first\"/></VBox>"
      "<VBox><Button name=\"dup\" text=\"second\"/><Label name=\"only\"/></VBox></VBox>");
  Control* found = w->FindControl("dup");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->text(), "first");
  EXPECT_FALSE(found->IsShownInWindow());
  EXPECT_EQ(w->FindControls("dup").size(), 2u);
  EXPECT_EQ(w->FindControl("nothing"), nullptr);
}

// An unknown element is left out while its siblings are still built. Malformed XML, a missing file
// and a window without a root control each make Create return false.
TEST_F(LayoutFixture, UnknownElementsAndBrokenFiles) {
  auto w = Load("<VBox><Slider name=\"s\"/><Label name=\"l\"/></VBox>");
  EXPECT_EQ(w->FindControl("s"), nullptr);
  EXPECT_NE(w->FindControl("l"), nullptr);

  skin_->Put("themes/default/t/bad.xml", "<Window size=\"1,1\"><VBox></Window>");
  LayoutWindow bad(*kit_, "t", "bad.xml");
  EXPECT_FALSE(bad.Create(nullptr, "x"));
  EXPECT_NE(bad.create_error().find("XML"), std::string::npos);
  LayoutWindow missing(*kit_, "t", "none.xml");
  EXPECT_FALSE(missing.Create(nullptr, "x"));
  skin_->Put("themes/default/t/empty.xml", "<Window size=\"1,1\"/>");
  LayoutWindow empty(*kit_, "t", "empty.xml");
  EXPECT_FALSE(empty.Create(nullptr, "x"));
}

// SetAttribute takes the same strings as a layout file but reports an unknown name by returning
// false. A single padding number fills the first inset and leaves the other three at 0.
TEST_F(LayoutFixture, AttributesSetAtRunTimeUseLayoutSyntax) {
  auto w = Load("<VBox><Label name=\"title\" width=\"auto\"/></VBox>");
  auto* title = w->FindControlAs<Label>("title");
  EXPECT_TRUE(title->SetAttribute("width", "240"));
  EXPECT_TRUE(title->SetAttribute("textpadding", "15"));
  EXPECT_TRUE(title->SetAttribute("singleline", "false"));
  EXPECT_TRUE(title->SetAttribute("normaltextcolor", "white"));
  EXPECT_FALSE(title->SetAttribute("no_such_attribute", "1"));
  EXPECT_EQ(title->width(), Length::Fixed(240));
  EXPECT_EQ(title->text_padding(), (Insets{15, 0, 0, 0}));
  EXPECT_FALSE(title->single_line());
  EXPECT_EQ(title->normal_text_colour(), 0xffffffffu);
}

// The XML parser turns the entities into "<n>", and ShownToolTip then turns each "<n>" into a line
// break.
TEST_F(LayoutFixture, ToolTipLineBreaks) {
  auto w = Load("<VBox><Button name=\"b\" tooltiptext=\"one&lt;n&gt;two&lt;n&gt;three\"/></VBox>");
  EXPECT_EQ(w->FindControl("b")->ShownToolTip(), "one\ntwo\nthree");
}

}  // namespace
}  // namespace toolkit
