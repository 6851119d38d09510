// The installer's windows with the keyboard alone: the focus a page starts on, Enter, Space, Tab
// and Escape through a whole installation and every way of closing.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <string>

#include "tests/ui/window_fixture.h"
#include "toolkit/controls/check_box.h"

namespace ui_test {
namespace {

using namespace std::chrono_literals;

class KeyboardTest : public WindowFixture {
 protected:
  std::string Focused(toolkit::Window& w) const {
    w.EnsureLayout();
    toolkit::Control* c = w.focused_control();
    return c == nullptr ? "<none>" : c->name() + (c->IsShownInWindow() ? "" : " (hidden)");
  }
  void Keys(toolkit::Window& w, std::initializer_list<unsigned> keys) {
    toolkit::HeadlessDriver driver(w);
    for (unsigned key : keys) driver.Key(key);
  }
};

TEST_F(KeyboardTest, EnterOnTheFirstPageStartsTheInstallation) {
  EXPECT_EQ(Focused(*window_), "installPage");
  Keys(*window_, {GDK_KEY_Return});
  rec_.RunDue();  // the job is posted from the UI thread once "install" has gone
  EXPECT_EQ(window_->ShownPage(), 2u);
  ASSERT_EQ(rec_.jobs.size(), 1u);
  ASSERT_EQ(rec_.reports.size(), 1u);
  EXPECT_EQ(rec_.reports[0].node, "install");
  // The progress page holds nothing to focus: Enter and Space do nothing more.
  EXPECT_EQ(Focused(*window_), "<none>");
  Keys(*window_, {GDK_KEY_Return, GDK_KEY_space, GDK_KEY_Tab, GDK_KEY_Return});
  EXPECT_EQ(rec_.jobs.size(), 1u);

  // At the end the finish page's button has the focus, and Enter opens the product.
  window_->ShowFinishPage();
  window_->context()->MarkInstallFinished();
  EXPECT_EQ(Focused(*window_), "openmain");
  Keys(*window_, {GDK_KEY_Return});
  EXPECT_EQ(rec_.launches.size(), 1u);
  EXPECT_EQ(rec_.quits, 1);
}

TEST_F(KeyboardTest, EveryPageWithTheInstallButtonStartsOnIt) {
  // Tab to the licence link and follow it: the licence page opens on its install button.
  Keys(*window_, {GDK_KEY_Tab, GDK_KEY_Tab});
  EXPECT_EQ(Focused(*window_), "btn_user");
  Keys(*window_, {GDK_KEY_Return});
  EXPECT_EQ(window_->ShownPage(), 4u);
  EXPECT_EQ(Focused(*window_), "installPage");
  Keys(*window_, {GDK_KEY_ISO_Left_Tab});  // back to the licence text, which the arrows scroll
  EXPECT_EQ(Focused(*window_), "edt_shouquan");
  Keys(*window_, {GDK_KEY_Return});  // the licence box takes Enter for itself: nothing starts
  EXPECT_TRUE(rec_.jobs.empty());
  Keys(*window_, {GDK_KEY_Tab, GDK_KEY_Tab, GDK_KEY_Return});  // opt_back
  EXPECT_EQ(window_->ShownPage(), 0u);
  EXPECT_EQ(Focused(*window_), "installPage");

  // Shift+Tab wraps from the first control over the close button to the last, the custom page's
  // button, which Space follows.
  Keys(*window_, {GDK_KEY_ISO_Left_Tab, GDK_KEY_ISO_Left_Tab});
  EXPECT_EQ(Focused(*window_), "opt_custom");
  Keys(*window_, {GDK_KEY_space});
  EXPECT_EQ(window_->ShownPage(), 1u);
  EXPECT_EQ(Focused(*window_), "installPage");

  // Space on the agreement clears it; then the install button does nothing, ticked again it
  // starts the installation.
  window_->ShowPage(0);
  Keys(*window_, {GDK_KEY_Tab, GDK_KEY_space});
  EXPECT_FALSE(window_->FindControlAs<toolkit::CheckBox>("opt_user")->IsSelected());
  Keys(*window_, {GDK_KEY_ISO_Left_Tab, GDK_KEY_Return});
  EXPECT_TRUE(rec_.jobs.empty());
  Keys(*window_, {GDK_KEY_Tab, GDK_KEY_space, GDK_KEY_ISO_Left_Tab, GDK_KEY_space});
  rec_.RunDue();
  EXPECT_EQ(rec_.jobs.size(), 1u);
}

TEST_F(KeyboardTest, EscapeAsksWhileInstallingAndThePopupTakesEnterAndEscape) {
  Keys(*window_, {GDK_KEY_Return});
  ASSERT_EQ(window_->ShownPage(), 2u);

  // Escape is the close request: the exit confirmation, which starts on its main button.
  Keys(*window_, {GDK_KEY_Escape});
  ui::MessageWnd* popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Focused(*popup), "btn_ok");
  // Behind the popup the window takes no keys.
  Keys(*window_, {GDK_KEY_Escape, GDK_KEY_Return});
  EXPECT_EQ(OpenPopup(), popup);
  // Escape in the popup closes only the popup.
  Keys(*popup, {GDK_KEY_Escape});
  EXPECT_EQ(popup->close_code(), 0);
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_TRUE(window_->IsEnabled());
  kit_->CollectClosedWindows();

  // Tab to 取消 and Enter: also just closes.
  Keys(*window_, {GDK_KEY_Escape});
  popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  Keys(*popup, {GDK_KEY_Tab});
  EXPECT_EQ(Focused(*popup), "btn_cancel");
  Keys(*popup, {GDK_KEY_Return});
  EXPECT_EQ(popup->close_code(), 0);
  kit_->CollectClosedWindows();
  EXPECT_EQ(rec_.reports.size(), 1u);

  // Enter on the main button confirms: "iclose", and the installer ends 300 ms later.
  Keys(*window_, {GDK_KEY_Escape});
  popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  Keys(*popup, {GDK_KEY_Return});
  EXPECT_EQ(popup->close_code(), 1);
  ASSERT_EQ(rec_.reports.size(), 2u);
  EXPECT_EQ(rec_.reports[1].node, "iclose");
  rec_.Advance(300ms);
  EXPECT_EQ(rec_.quits, 1);
  EXPECT_TRUE(window_->closed());
}

TEST_F(KeyboardTest, AfterTheEndEscapeClosesWithoutAsking) {
  Keys(*window_, {GDK_KEY_Return});
  window_->ShowFinishPage();
  window_->context()->MarkInstallFinished();
  Keys(*window_, {GDK_KEY_Escape});
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_TRUE(window_->closed());
  EXPECT_EQ(rec_.quits, 1);
}

TEST_F(KeyboardTest, TheErrorNoticeOpensOnItsRetryAndTabSkipsTheHiddenButton) {
  ui::MessageWnd* popup = ui::MessageWnd::ShowOver(*window_, ui::MessageWnd::Variant::kErrorNotice);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Focused(*popup), "btn_retry");
  // Round the focus order once: every stop is a shown control, the hidden 取消 is never one.
  std::vector<std::string> stops;
  do {
    Keys(*popup, {GDK_KEY_Tab});
    stops.push_back(Focused(*popup));
  } while (stops.back() != "btn_retry" && stops.size() < 4);
  EXPECT_EQ(stops.back(), "btn_retry") << "the focus comes round to the retry";
  EXPECT_GE(stops.size(), 2u) << "the close cross is a stop too";
  for (const std::string& stop : stops) {
    EXPECT_NE(stop, "btn_cancel");
    EXPECT_EQ(stop.find("(hidden)"), std::string::npos) << stop;
  }
  Keys(*popup, {GDK_KEY_Escape});
  EXPECT_EQ(popup->close_code(), 0);
  EXPECT_TRUE(window_->IsEnabled());
}

}  // namespace
}  // namespace ui_test
