// Window behaviour through the headless host: the same messages a GTK window delivers.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/toolkit/test_skin.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/control_factory.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/window/headless_driver.h"

namespace toolkit {
namespace {

// A window that records what the toolkit hands it, like the installer's windows do.
class RecordingWindow : public LayoutWindow {
 public:
  RecordingWindow(Toolkit& kit, const char* file) : LayoutWindow(kit, "qmvt", file, "recording") {}

  std::vector<std::string> clicks;
  bool initRan = false;
  bool foundDuringInit = false;
  bool swallowClose = false;
  int closeRequests = 0;

 protected:
  void InitWindow() override {
    initRan = true;
    foundDuringInit = FindControl("closebtn") != nullptr;
    // The handler belongs to the window's own controls: it cannot outlive the window.
    root()->AttachClick([this](Control& sender) {
      clicks.push_back(sender.name());
      return false;
    });
  }
  bool MessageFilter(const WindowMessage& message) override {
    if (message.kind == MessageKind::kCloseRequest) {
      ++closeRequests;
      return swallowClose;
    }
    return false;
  }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_ = toolkit_test::StartRealSkin();
    ASSERT_NE(kit_, nullptr);
  }
  std::unique_ptr<RecordingWindow> Open(const char* file, Window* owner = nullptr) {
    auto w = std::make_unique<RecordingWindow>(*kit_, file);
    EXPECT_TRUE(w->Create(owner, "title")) << w->create_error();
    return w;
  }
  static void ShowPage(Window& w, size_t index) {
    auto* tab = w.FindControlAs<Box>("maintab");
    for (size_t i = 0; i < tab->child_count(); ++i) tab->child_at(i)->SetVisible(i == index);
  }
  std::unique_ptr<Toolkit> kit_;
};

TEST_F(WindowTest, InitRunsAfterTheLayoutIsBuilt) {
  auto w = Open("popwnd.xml");
  EXPECT_TRUE(w->initRan);
  EXPECT_TRUE(w->foundDuringInit);
  HeadlessDriver driver(*w);
  EXPECT_EQ(driver.host()->title(), "title");
  EXPECT_EQ(driver.host()->size(), (Size{388, 208}));
  EXPECT_FALSE(driver.host()->IsShown());
  // Mouse input is taken only over the body, not over the shadow.
  EXPECT_EQ(driver.host()->input_rect(), Rect::FromXywh(14, 14, 360, 180));
}

TEST_F(WindowTest, ClicksReachTheRootHandlerWithTheSender) {
  auto w = Open("popwnd.xml");
  HeadlessDriver driver(*w);
  ASSERT_TRUE(driver.Click("btn_ok"));
  ASSERT_TRUE(driver.Click("btn_cancel"));
  ASSERT_TRUE(driver.Click("closebtn"));
  EXPECT_EQ(w->clicks, (std::vector<std::string>{"btn_ok", "btn_cancel", "closebtn"}));
}

TEST_F(WindowTest, AClickNeedsPressAndReleaseOnTheSameControl) {
  auto w = Open("popwnd.xml");
  HeadlessDriver driver(*w);
  const Rect ok = *driver.RectOf("btn_ok");
  const Rect cancel = *driver.RectOf("btn_cancel");
  driver.MoveTo({ok.left + 5, ok.top + 5});
  driver.Press({ok.left + 5, ok.top + 5});
  EXPECT_TRUE(w->FindControl("btn_ok")->IsPushed());
  driver.MoveTo({cancel.left + 5, cancel.top + 5});
  driver.Release({cancel.left + 5, cancel.top + 5});
  EXPECT_TRUE(w->clicks.empty());
  driver.ClickAt({ok.left + 1, ok.top + 1}, 3);  // the right button clicks nothing
  EXPECT_TRUE(w->clicks.empty());
  // A press on a label in the caption band drags the window instead.
  driver.Press({30, 30});
  driver.Release({30, 30});
  EXPECT_EQ(driver.host()->move_drags(), 1);
  // Below the caption band (120 rows of the body) nothing drags.
  driver.Press({20, 170});
  EXPECT_EQ(driver.host()->move_drags(), 1);
}

TEST_F(WindowTest, HotStateAndCursor) {
  auto w = Open("popwnd.xml");
  HeadlessDriver driver(*w);
  const Rect r = *driver.RectOf("btn_cancel");
  driver.MoveTo({r.left + 2, r.top + 2});
  EXPECT_TRUE(w->FindControl("btn_cancel")->IsHot());
  EXPECT_EQ(driver.host()->cursor(), CursorKind::kHand);
  driver.MoveTo({20, 170});
  EXPECT_FALSE(w->FindControl("btn_cancel")->IsHot());
  EXPECT_EQ(driver.host()->cursor(), CursorKind::kArrow);
}

TEST_F(WindowTest, ToolTipOfTheControlUnderThePointer) {
  auto w = Open("popwnd.xml");
  HeadlessDriver driver(*w);
  const Rect r = *driver.RectOf("closebtn");
  const auto tip = w->ToolTipAt({r.left + 1, r.top + 1});
  ASSERT_TRUE(tip.has_value());
  EXPECT_EQ(tip->first, "关闭");
  EXPECT_EQ(tip->second, r);
  EXPECT_FALSE(w->ToolTipAt({100, 170}).has_value());
}

TEST_F(WindowTest, CheckBoxTogglesBeforeTheHandlerSeesIt) {
  auto w = Open("controls.xml");
  auto* box = w->FindControlAs<CheckBox>("opt_user");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsSelected());  // selected="true" in the layout
  bool seenSelected = true;
  w->root()->AttachClick([&](Control& sender) {
    if (sender.name() == "opt_user") seenSelected = static_cast<CheckBox&>(sender).IsSelected();
    return false;
  });
  HeadlessDriver driver(*w);
  ASSERT_TRUE(driver.Click("opt_user"));
  EXPECT_FALSE(box->IsSelected());
  EXPECT_FALSE(seenSelected);
  ASSERT_TRUE(driver.Click("opt_user"));
  EXPECT_TRUE(box->IsSelected());
}

TEST_F(WindowTest, DuplicateNamesOnEveryPageClickAlike) {
  auto w = Open("controls.xml");
  HeadlessDriver driver(*w);
  for (size_t page : {0u, 1u, 4u}) {
    ShowPage(*w, page);
    ASSERT_TRUE(driver.Click("installPage")) << page;
    ASSERT_TRUE(driver.Click("closebtn")) << page;
  }
  EXPECT_EQ(w->clicks, (std::vector<std::string>{"installPage", "closebtn", "installPage", "closebtn", "installPage",
                                                 "closebtn"}));
  // Hidden controls are not hit: on the progress page nothing is clickable.
  ShowPage(*w, 2);
  EXPECT_FALSE(driver.Click("installPage"));
}

TEST_F(WindowTest, MessageFilterMaySwallowTheCloseRequest) {
  auto w = Open("popwnd.xml");
  HeadlessDriver driver(*w);
  w->swallowClose = true;
  driver.RequestClose();
  EXPECT_FALSE(w->closed());
  w->swallowClose = false;
  driver.RequestClose();
  EXPECT_TRUE(w->closed());
  EXPECT_EQ(w->close_code(), 0);
  EXPECT_EQ(w->closeRequests, 2);
  EXPECT_TRUE(driver.host()->destroyed());
}

TEST_F(WindowTest, ModalDisablesTheOwnerUntilClosed) {
  auto owner = Open("controls.xml");
  owner->CenterWindow();
  owner->ShowWindow();
  HeadlessDriver ownerDriver(*owner);
  // Centred in the 1280x800 work area.
  EXPECT_EQ(ownerDriver.host()->Position(), (Point{(1280 - 628) / 2, (800 - 428) / 2}));

  auto* popup = static_cast<RecordingWindow*>(kit_->Adopt(Open("popwnd.xml", owner.get())));
  popup->CenterWindow();
  HeadlessDriver popupDriver(*popup);
  // Centred over the owner.
  EXPECT_EQ(popupDriver.host()->Position(), (Point{326 + (628 - 388) / 2, 186 + (428 - 208) / 2}));
  std::optional<int> result;
  popup->ShowModal([&](int code) { result = code; });
  EXPECT_FALSE(owner->IsEnabled());
  EXPECT_EQ(popupDriver.host()->modal_owner(), owner->host());

  // Clicks on the owner go nowhere while the popup is up.
  ASSERT_TRUE(ownerDriver.Click("installPage"));
  EXPECT_TRUE(owner->clicks.empty());
  // Nor does a close request close it under the popup.
  ownerDriver.RequestClose();
  EXPECT_FALSE(owner->closed());

  popup->root()->AttachClick([popup](Control& sender) {
    if (sender.name() == "btn_ok") popup->Close(1);
    return false;
  });
  const int foregroundBefore = ownerDriver.host()->foreground_requests();
  ASSERT_TRUE(popupDriver.Click("btn_ok"));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(owner->IsEnabled());
  EXPECT_EQ(ownerDriver.host()->foreground_requests(), foregroundBefore + 1);
  // The toolkit destroys the closed popup later, never inside its own click.
  EXPECT_EQ(kit_->adopted_count(), 1u);
  kit_->CollectClosedWindows();
  EXPECT_EQ(kit_->adopted_count(), 0u);

  ASSERT_TRUE(ownerDriver.Click("installPage"));
  EXPECT_EQ(owner->clicks, (std::vector<std::string>{"installPage"}));
}

TEST_F(WindowTest, CentreIsKeptInsideTheWorkArea) {
  ToolkitOptions options;
  options.host = HostKind::kHeadless;
  options.headlessWorkArea = Rect::FromXywh(0, 30, 500, 300);
  Toolkit small(std::make_shared<FolderSkinSource>(toolkit_test::SkinDir()), options);
  ASSERT_TRUE(small.Start("", "themes\\default", "lang\\zh_CN"));
  LayoutWindow w(small, "qmvt", "controls.xml");
  ASSERT_TRUE(w.Create(nullptr, "x"));
  w.CenterWindow();
  EXPECT_EQ(w.host()->Position(), (Point{0, 30}));
}

TEST_F(WindowTest, APopupRearrangedAtRunTimeIsLaidOutAnew) {
  // A window's code reshapes a built layout: a title that wraps, a button hidden, another sized
  // and renamed, the row's margin replaced and a stretching label appended after its buttons.
  auto w = Open("popwnd.xml");
  Control* title = w->FindControl("title");
  title->SetAttribute("width", "240");
  title->SetAttribute("singleline", "false");
  title->SetText("您当前安装进度出了问题，请您联系客服进行咨询");
  Control* ok = w->FindControl("btn_ok");
  Control* cancel = w->FindControl("btn_cancel");
  cancel->SetVisible(false);
  ok->SetFixedHeight(34);
  ok->SetFixedWidth(140);
  ok->SetAttribute("text", "联系客服");
  Box* row = cancel->parent();
  row->SetFixedHeight(34);
  row->SetAttribute("margin", "0,30,0,0");
  auto filler = w->CreateControl("Label");
  filler->SetAttribute("width", "stretch");
  row->Add(std::move(filler));
  HeadlessDriver driver(*w);
  // The margin "0,30,0,0" replaces the row's old one: x 54..344 (290 wide), y 114 + 30 = 144.
  // With btn_cancel hidden, two stretch labels share 290 - 140 = 150: 75 each.
  EXPECT_EQ(*driver.RectOf("btn_ok"), Rect::FromXywh(54 + 75, 144, 140, 34));
  EXPECT_FALSE(driver.RectOf("btn_cancel").has_value());
  EXPECT_EQ(driver.RectOf("title")->width(), 240);
  // Wrapped onto two lines: about twice the height of one line of 14-pixel text.
  EXPECT_GT(driver.RectOf("title")->height(), 30);
  EXPECT_EQ(w->FindControl("btn_ok")->text(), "联系客服");
}

TEST_F(WindowTest, RichEditScrollsWithWheelKeysAndThumb) {
  auto w = Open("controls.xml");
  ShowPage(*w, 4);
  auto* edit = w->FindControlAs<RichEdit>("edt_shouquan");
  ASSERT_NE(edit, nullptr);
  std::string text;
  for (int i = 0; i < 80; ++i) text += "第" + std::to_string(i) + "行 许可协议的文字。\r\n";
  edit->SetText(text);
  edit->SetRichMode(true);
  EXPECT_EQ(edit->text().find('\r'), std::string::npos);
  w->EnsureLayout();
  EXPECT_TRUE(edit->scroll_bar().IsNeeded());
  EXPECT_EQ(edit->scroll_bar().width(), 14);  // from the class "vscrollbar"

  HeadlessDriver driver(*w);
  const Rect r = edit->rect();
  driver.Wheel({r.left + 10, r.top + 10}, -1);
  const int afterWheel = edit->scroll_offset();
  EXPECT_GT(afterWheel, 0);
  driver.Wheel({r.left + 10, r.top + 10}, 1);
  EXPECT_EQ(edit->scroll_offset(), 0);

  // Drag the thumb to the bottom of the track: the view reaches the end of the text.
  const Rect thumb = edit->scroll_bar().ThumbRect();
  driver.MoveTo({thumb.left + 3, thumb.top + 3});
  driver.Press({thumb.left + 3, thumb.top + 3});
  driver.MoveTo({thumb.left + 3, r.bottom + 200});
  driver.Release({thumb.left + 3, r.bottom + 200});
  EXPECT_EQ(edit->scroll_offset(), edit->content_height() - r.height());

  // Clicking gives it the focus; Home goes back to the top.
  driver.ClickAt({r.left + 20, r.top + 20});
  EXPECT_TRUE(edit->HasFocus());
  driver.Key(0xff50);
  EXPECT_EQ(edit->scroll_offset(), 0);
  // New text starts at the top again.
  driver.Key(0xff57);
  edit->SetText("short");
  EXPECT_EQ(edit->scroll_offset(), 0);
}

TEST_F(WindowTest, ShadowCanBeDetached) {
  auto w = Open("popwnd.xml");
  w->SetShadowAttached(false);
  EXPECT_EQ(w->window_size(), (Size{360, 180}));
  HeadlessDriver driver(*w);
  EXPECT_EQ(*driver.RectOf("closebtn"), Rect::FromXywh(340, 10, 10, 10));
  w->SetShadowAttached(true);
  EXPECT_EQ(*driver.RectOf("closebtn"), Rect::FromXywh(354, 24, 10, 10));
}

TEST_F(WindowTest, IconFromPngBytes) {
  auto w = Open("popwnd.xml");
  HeadlessDriver driver(*w);
  w->SetIcon("not a png");
  EXPECT_FALSE(driver.host()->has_icon());
  const auto png = kit_->ReadFile("themes/default/qmvt/logo.png");
  ASSERT_TRUE(png.has_value());
  w->SetIcon(*png);
  EXPECT_TRUE(driver.host()->has_icon());
}

TEST_F(WindowTest, ImagesAreDecodedOnceWhenFirstDrawn) {
  auto w = Open("popwnd.xml");
  EXPECT_EQ(kit_->decoded_image_count(), 0u);
  HeadlessDriver driver(*w);
  driver.Render();
  const size_t afterFirst = kit_->decoded_image_count();
  EXPECT_GT(afterFirst, 0u);
  driver.Render();
  EXPECT_EQ(kit_->decoded_image_count(), afterFirst);
}

TEST_F(WindowTest, ThePaintImagesListedAheadAreTheImagesTheFirstPaintDecodes) {
  auto w = Open("controls.xml");
  const auto listed = [&w] {
    std::vector<std::string> files;
    w->root()->ListPaintImages(files);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
  };
  // The first page only: the other pages are hidden, and so are their pictures.
  const std::vector<std::string> firstPage = {"bg.png", "bt1.png", "bt2.png", "common_choose.png", "guanbi.png",
                                              "logo.png"};
  EXPECT_EQ(listed(), firstPage);
  HeadlessDriver driver(*w);
  driver.Render();
  EXPECT_EQ(kit_->decoded_image_count(), firstPage.size() + 1);  // and the drop shadow

  ShowPage(*w, 2);
  const std::vector<std::string> progressPage = listed();
  EXPECT_NE(std::find(progressPage.begin(), progressPage.end(), "bg2.png"), progressPage.end());
  EXPECT_EQ(std::find(progressPage.begin(), progressPage.end(), "bg.png"), progressPage.end());
  w->root()->SetVisible(false);
  EXPECT_TRUE(listed().empty());
}

TEST_F(WindowTest, AHiddenPageListsThePicturesItWouldPaintWithoutBeingShownOrLaidOut) {
  auto w = Open("controls.xml");
  HeadlessDriver driver(*w);
  driver.Render();
  const int invalidations = driver.host()->invalidations();
  Control* progressPage = w->FindControlAs<Box>("maintab")->child_at(2);
  std::vector<std::string> files;
  progressPage->ListPaintImagesWhenShown(files);
  // Its background, the bar's track and the bar's fill, which is drawn once the value moves.
  for (const char* expected : {"bg2.png", "Pb_Bkg_Green.png", "Pb_Green.png"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), expected), files.end()) << expected;
  }
  EXPECT_FALSE(progressPage->IsVisible());
  EXPECT_EQ(driver.host()->invalidations(), invalidations);
  files.clear();
  progressPage->ListPaintImages(files);
  EXPECT_TRUE(files.empty());
}

TEST_F(WindowTest, EveryStatePictureIsListedNormalFirst) {
  struct Case {
    const char* tag;
    std::vector<std::pair<const char*, const char*>> attributes;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {
      {"Button",
       {{"normalimage", "n.png"}, {"hotimage", "h.png"}, {"pushedimage", "p.png"}, {"bkimage", "b.png"}},
       {"b.png", "n.png", "h.png", "p.png"}},
      {"CheckBox",
       {{"normalimage", "n.png"}, {"selectednormalimage", "s.png"}, {"selectedhotimage", "sh.png"}},
       {"n.png", "s.png", "sh.png"}},
      {"Progress", {{"bkimage", "track.png"}, {"progressimage", "fill.png"}}, {"track.png", "fill.png"}},
      {"Label", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::unique_ptr<Control> control = CreateControl(c.tag);
    ASSERT_NE(control, nullptr);
    for (const auto& [name, value] : c.attributes) EXPECT_TRUE(control->SetAttribute(name, value)) << name;
    std::vector<std::string> files;
    control->ListPaintImages(files);
    EXPECT_EQ(files, c.listed);
  }
}

TEST_F(WindowTest, ShowingTheWindowLaysItOutBeforeItsFirstPaint) {
  auto w = Open("controls.xml");
  HeadlessDriver driver(*w);
  Control* button = w->FindControl("installPage");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->rect().IsEmpty());
  w->ShowWindow();
  const Rect placed = button->rect();
  EXPECT_FALSE(placed.IsEmpty());
  // Without its drop shadow the body moves, and the controls with it.
  w->SetShadowAttached(false);
  driver.Render();
  EXPECT_EQ(button->rect(), placed.Offset(-14, -14));
}

TEST_F(WindowTest, ATextChangeLaysTheWindowOutAgainOnlyWhereASizeFollowsTheText) {
  auto w = Open("controls.xml");
  HeadlessDriver driver(*w);
  ShowPage(*w, 2);
  driver.Render();
  const Size window = driver.host()->size();
  // The progress line has a height of its own and the width of its box: only it is repainted.
  Control* line = w->FindControl("progress_msg");
  ASSERT_NE(line, nullptr);
  const Rect lineRect = line->rect();
  line->SetText("正在安装，请不要关闭：57%");
  EXPECT_EQ(driver.host()->last_invalidated(), lineRect);
  driver.Render();
  EXPECT_EQ(line->rect(), lineRect);
  // A label as wide as its text is laid out again, and the whole window repainted.
  ShowPage(*w, 0);
  driver.Render();
  Control* name = w->FindControl("setup_name_pg1");
  ASSERT_NE(name, nullptr);
  const int before = name->rect().width();
  name->SetText("Vantoria with a much longer name");
  EXPECT_EQ(driver.host()->last_invalidated(), (Rect{0, 0, window.width, window.height}));
  driver.Render();
  EXPECT_GT(name->rect().width(), before);
}

// A page not shown takes no room: a text that changes on it repaints nothing and moves nothing
// on the page shown (the first frame is not held up by one), and the page shows the text, laid
// out, once it is shown. Hiding a control that is shown lays the window out again.
TEST_F(WindowTest, ATextChangeOnAPageNotShownIsLaidOutWhenThePageIsShown) {
  auto w = Open("controls.xml");
  HeadlessDriver driver(*w);
  Control* name = w->FindControl("setup_name_pg4");
  ASSERT_NE(name, nullptr);
  ShowPage(*w, 3);
  name->SetText("Vantoria");
  driver.Render();
  const int shortWidth = name->rect().width();
  ASSERT_GT(shortWidth, 0);

  ShowPage(*w, 0);
  driver.Render();
  Control* button = w->FindControl("installPage");
  ASSERT_NE(button, nullptr);
  const Rect placed = button->rect();
  const int invalidations = driver.host()->invalidations();
  ASSERT_FALSE(name->IsShownInWindow());
  name->SetText("Vantoria with a much longer name");
  EXPECT_EQ(driver.host()->invalidations(), invalidations);
  driver.Render();
  EXPECT_EQ(button->rect(), placed);

  ShowPage(*w, 3);
  EXPECT_GT(driver.host()->invalidations(), invalidations);
  driver.Render();
  EXPECT_GT(name->rect().width(), shortWidth);

  const int beforeHiding = driver.host()->invalidations();
  name->SetVisible(false);
  EXPECT_GT(driver.host()->invalidations(), beforeHiding);
  EXPECT_EQ(driver.host()->last_invalidated(), (Rect{0, 0, driver.host()->size().width, driver.host()->size().height}));
}

// --- keyboard

std::vector<std::string> TabOrder(Window& w, unsigned key, size_t steps) {
  HeadlessDriver driver(w);
  std::vector<std::string> names;
  for (size_t i = 0; i < steps; ++i) {
    driver.Key(key);
    names.push_back(w.focused_control() != nullptr ? w.focused_control()->name() : "<none>");
  }
  return names;
}

TEST_F(WindowTest, TabWalksTheShownPageInLayoutOrderAndWraps) {
  struct Case {
    size_t page;
    std::vector<std::string> forward;  // from no focus, one more than the page has: it wraps
  };
  const std::vector<Case> cases = {
      {0, {"closebtn", "installPage", "opt_user", "btn_user", "opt_custom", "closebtn"}},
      {1, {"opt_back", "closebtn", "btn_selpath", "installPage", "opt_back"}},
      {2, {"<none>", "<none>"}},  // the progress page has nothing to focus
      {3, {"closebtn", "openmain", "closebtn"}},
      {4, {"opt_back", "closebtn", "edt_shouquan", "installPage", "opt_back"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page));
    auto w = Open("controls.xml");
    ShowPage(*w, c.page);
    EXPECT_EQ(TabOrder(*w, GDK_KEY_Tab, c.forward.size()), c.forward);
    // Shift+Tab (ISO_Left_Tab) from the first walks back the same way, wrapping to the last.
    std::vector<std::string> back(c.forward.rbegin() + 1, c.forward.rend());
    back.push_back(back.front());
    if (c.forward.front() == "<none>") back = c.forward;
    EXPECT_EQ(TabOrder(*w, GDK_KEY_ISO_Left_Tab, back.size()), back);
  }
}

TEST_F(WindowTest, DefaultButtonTakesTheFocusOnEveryPageThatHoldsIt) {
  auto w = Open("controls.xml");
  w->SetDefaultButtons({"installPage", "openmain"});
  w->EnsureLayout();
  const std::vector<std::pair<size_t, std::string>> pages = {
      {0, "installPage"}, {1, "installPage"}, {4, "installPage"}, {3, "openmain"}, {0, "installPage"}};
  for (const auto& [page, expected] : pages) {
    SCOPED_TRACE("page " + std::to_string(page));
    ShowPage(*w, page);
    w->EnsureLayout();
    ASSERT_NE(w->focused_control(), nullptr);
    EXPECT_EQ(w->focused_control()->name(), expected);
    EXPECT_TRUE(w->focused_control()->IsShownInWindow());
  }
  // A page without any of them leaves the focus nowhere, and Enter does nothing.
  ShowPage(*w, 2);
  w->EnsureLayout();
  EXPECT_EQ(w->focused_control(), nullptr);
  HeadlessDriver(*w).Key(GDK_KEY_Return);
  EXPECT_TRUE(w->clicks.empty());
  // A control focused on purpose while its page is hidden keeps the focus when the page shows.
  w->FindControl("edt_shouquan")->SetFocus();
  ShowPage(*w, 4);
  w->EnsureLayout();
  EXPECT_EQ(w->focused_control(), w->FindControl("edt_shouquan"));
}

TEST_F(WindowTest, EnterAndSpaceActivateTheFocusedControlEscapeRequestsClose) {
  auto w = Open("popwnd.xml");
  w->SetDefaultButtons({"btn_ok"});
  HeadlessDriver driver(*w);
  w->EnsureLayout();
  ASSERT_EQ(w->focused_control(), w->FindControl("btn_ok"));
  driver.Key(GDK_KEY_Return);
  driver.Key(GDK_KEY_KP_Enter);
  driver.Key(GDK_KEY_Tab);  // btn_cancel
  driver.Key(GDK_KEY_space);
  driver.Key(GDK_KEY_Return);
  driver.Key(GDK_KEY_a);  // nothing
  EXPECT_EQ(w->clicks, (std::vector<std::string>{"btn_ok", "btn_ok", "btn_cancel", "btn_cancel"}));

  // Escape is a close request: the filter sees it first, and unswallowed it closes the window.
  w->swallowClose = true;
  driver.Key(GDK_KEY_Escape);
  EXPECT_EQ(w->closeRequests, 1);
  EXPECT_FALSE(w->closed());
  w->swallowClose = false;
  driver.Key(GDK_KEY_Escape);
  EXPECT_EQ(w->closeRequests, 2);
  EXPECT_TRUE(w->closed());
  EXPECT_EQ(w->close_code(), 0);
}

TEST_F(WindowTest, SpaceTogglesTheFocusedCheckBoxAndADisabledWindowTakesNoKeys) {
  auto w = Open("controls.xml");
  HeadlessDriver driver(*w);
  auto* box = w->FindControlAs<CheckBox>("opt_user");
  box->SetFocus();
  ASSERT_TRUE(box->IsSelected());
  driver.Key(GDK_KEY_space);
  EXPECT_FALSE(box->IsSelected());
  driver.Key(GDK_KEY_Return);
  EXPECT_TRUE(box->IsSelected());
  EXPECT_EQ(w->clicks, (std::vector<std::string>{"opt_user", "opt_user"}));
  w->SetEnabled(false);  // a modal popup is over it
  driver.Key(GDK_KEY_space);
  driver.Key(GDK_KEY_Tab);
  driver.Key(GDK_KEY_Escape);
  EXPECT_TRUE(box->IsSelected());
  EXPECT_EQ(w->focused_control(), box);
  EXPECT_EQ(w->closeRequests, 0);
}

TEST_F(WindowTest, FocusRingShowsAfterAKeyInTheSkinColourAndHidesOnAPress) {
  auto w = Open("controls.xml");
  w->SetFocusRingColour("textBlack2");  // #FF0167FE
  HeadlessDriver driver(*w);
  const Rect r = *driver.RectOf("installPage");
  // Just outside the button's left edge, half way down: the ring's middle.
  const Point probe{r.left - 3, r.top + r.height() / 2};
  auto pixelAt = [&](Point p) {
    SurfacePtr s = driver.Render();
    cairo_surface_flush(s.get());
    const unsigned char* row = cairo_image_surface_get_data(s.get()) + p.y * cairo_image_surface_get_stride(s.get());
    return reinterpret_cast<const std::uint32_t*>(row)[p.x];
  };
  const std::uint32_t before = pixelAt(probe);
  EXPECT_NE(before, 0xff0167feu);
  w->FindControl("installPage")->SetFocus();
  EXPECT_EQ(pixelAt(probe), before) << "a ring before any key";
  driver.Key(GDK_KEY_Shift_L);  // any key shows it
  EXPECT_TRUE(w->focus_visible());
  EXPECT_EQ(pixelAt(probe), 0xff0167feu);
  driver.Key(GDK_KEY_Tab);  // on to the check box: the ring follows
  EXPECT_EQ(pixelAt(probe), before);
  const Rect box = *driver.RectOf("opt_user");
  EXPECT_EQ(pixelAt({box.left - 3, box.top + box.height() / 2}), 0xff0167feu);
  driver.Press({30, 30});  // a press anywhere hides it
  driver.Release({30, 30});
  EXPECT_FALSE(w->focus_visible());
  EXPECT_NE(pixelAt({box.left - 3, box.top + box.height() / 2}), 0xff0167feu);
}

}  // namespace
}  // namespace toolkit
