// Window behaviour through the headless host: the same messages a GTK window delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/toolkit/test_skin.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/check_box.h"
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
    root()->AttachClick(ToWeakCallback([this](Control& sender) {
      clicks.push_back(sender.name());
      return false;
    }));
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

TEST_F(WindowTest, ErrorNoticeRearrangesThePopup) {
  // What the installer's error notice does to the popup, in its order.
  auto w = Open("popwnd.xml");
  toolkit_test::ApplyErrorNotice(*w);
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

}  // namespace
}  // namespace toolkit
