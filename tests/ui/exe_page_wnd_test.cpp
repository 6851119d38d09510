// The installer window through the headless host: pages, clicks, the start of the job, its
// progress, the install location and every way of closing.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "resources/embedded.h"
#include "tests/ui/window_fixture.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "ui/zip_skin_source.h"

namespace ui_test {
namespace {

using namespace std::chrono_literals;

// Drives the installer window on a headless toolkit host, with recorded services in place of real
// ones. Clicks and close requests go in through driver_, and the effects are read from the
// controls, the window's context and rec_, which collects reports, jobs, launches and quits. Work
// posted to the UI waits until a test calls rec_.RunDue() or rec_.Advance(), so the order and
// timing of each step are in the test's hands. Start() brings the window to the progress page and
// hands back the job's notifier, through which a test plays the job's part. A popup is a window of
// its own and needs its own driver.
class ExePageWndTest : public WindowFixture {
 protected:
  std::string HomeDir() const { return home_.home().string(); }
  // The agreement starts ticked, so one click clears it; the second assertion catches a changed
  // starting state. A fatal assertion in here leaves only this helper, and the calling test goes
  // on.
  void Untick() {
    window_->ShowPage(0);
    ASSERT_TRUE(driver_->Click("opt_user"));
    ASSERT_FALSE(window_->FindControlAs<toolkit::CheckBox>("opt_user")->IsSelected());
  }
  double Bar() const { return window_->FindControlAs<toolkit::Progress>("progress")->value(); }
};

TEST_F(ExePageWndTest, InitialisationFillsTheContextAndThePages) {
  const auto& context = *window_->context();
  EXPECT_EQ(context.machineId(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(context.osBits(), 64);
  // The start-up report is handed the very context the window holds, to outlive it if needed.
  ASSERT_EQ(rec_.startupReports.size(), 1u);
  EXPECT_EQ(rec_.startupReports[0], window_->context());
  // The start-up report is recorded apart from the others, which is why later tests can expect
  // "install" at index 0.
  EXPECT_TRUE(rec_.reports.empty());

  // The trailing slash is part of the stored path: the launch test appends the program's name to
  // it directly.
  const std::string dir = HomeDir() + "/.local/share/Corvandel/";
  EXPECT_EQ(context.installDir(), dir);
  EXPECT_EQ(Text("savepath"), dir);
  EXPECT_EQ(window_->FindControl("savepath")->tooltip(), dir);
  EXPECT_EQ(Text("savepath_msg"), "所需空间：28.8MB 可用空间：12.50 GB");
  EXPECT_EQ(Text("setup_name_pg1"), "Vantoria");
  EXPECT_EQ(Text("setup_name_pg4"), "Vantoria");
  EXPECT_EQ(window_->ShownPage(), 0u);
  EXPECT_TRUE(driver_->host()->has_icon());
  EXPECT_GE(driver_->host()->foreground_requests(), 1);
  EXPECT_EQ(driver_->host()->title(), "Vantoria -安装程序");
  // Nothing is created before the installation starts.
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(ExePageWndTest, PageButtonsMoveBetweenWelcomeCustomAndLicence) {
  const struct {
    const char* click;
    size_t page;
  } steps[] = {
      {"opt_custom", 1}, {"opt_back", 0}, {"btn_user", 4}, {"opt_back", 0}, {"opt_custom", 1}, {"opt_back", 0},
  };
  // The steps share one window, each starting from the page the previous one left. The same back
  // button name is clicked on pages 1 and 4, and both lead to page 0.
  for (const auto& step : steps) {
    ASSERT_TRUE(driver_->Click(step.click)) << step.click;
    EXPECT_EQ(window_->ShownPage(), step.page) << step.click;
  }
  // A name the window does not know does nothing.
  window_->FindControl("opt_custom")->SetName("opt_custom_x");
  // The renamed control can still be clicked, so the click does reach the window, which then finds
  // no action for that name. The last step above ended on page 0, so staying there shows that
  // nothing moved.
  ASSERT_TRUE(driver_->Click("opt_custom_x"));
  EXPECT_EQ(window_->ShownPage(), 0u);
}

// The first visit loads the text and leaves the focus alone; a later visit reuses the text and
// focuses the edit instead.
TEST_F(ExePageWndTest, LicenceIsLoadedOnceThenFocused) {
  auto* edit = window_->FindControlAs<toolkit::RichEdit>("edt_shouquan");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->text().empty());
  ASSERT_TRUE(driver_->Click("btn_user"));
  EXPECT_EQ(rec_.licenceLoads, 1);
  EXPECT_EQ(window_->licence_text(), "许可协议\r\n第一条");
  // Only a fragment is looked for, so the check does not depend on how the edit keeps the line
  // break.
  EXPECT_NE(edit->text().find("第一条"), std::string::npos);
  EXPECT_TRUE(edit->rich_mode());
  EXPECT_FALSE(edit->HasFocus());

  ASSERT_TRUE(driver_->Click("opt_back"));
  ASSERT_TRUE(driver_->Click("btn_user"));
  EXPECT_EQ(rec_.licenceLoads, 1);
  EXPECT_TRUE(edit->HasFocus());
  EXPECT_EQ(window_->ShownPage(), 4u);
}

TEST_F(ExePageWndTest, LicenceThatFailsToLoadIsTriedAgainAndBadBytesAreReplaced) {
  // An empty text counts as not loaded, so the next visit asks for it again, which makes two loads
  // in all. Setting it here is early enough because the licence is first loaded on the click, not
  // at creation.
  rec_.licence = "";
  ASSERT_TRUE(driver_->Click("btn_user"));
  EXPECT_TRUE(window_->licence_text().empty());
  ASSERT_TRUE(driver_->Click("opt_back"));
  // The length 3 covers 'o', 'k' and the byte 0xFF, which can never occur in UTF-8. It comes out
  // as U+FFFD, whose UTF-8 form is the three bytes EF BF BD.
  rec_.licence = std::string("ok\xff", 3);
  ASSERT_TRUE(driver_->Click("btn_user"));
  EXPECT_EQ(rec_.licenceLoads, 2);
  EXPECT_EQ(window_->licence_text(), "ok\xEF\xBF\xBD");
}

TEST_F(ExePageWndTest, WithoutTheAgreementNoInstallButtonDoesAnything) {
  Untick();
  for (size_t page : {0u, 1u, 4u}) {
    window_->ShowPage(page);
    ASSERT_TRUE(driver_->Click("installPage")) << page;
    EXPECT_EQ(window_->ShownPage(), page);
  }
  EXPECT_TRUE(rec_.reports.empty());
  EXPECT_TRUE(rec_.jobs.empty());
  EXPECT_FALSE(std::filesystem::exists(window_->context()->installDir()));

  // Ticked again, the licence page's button starts it like the others.
  window_->ShowPage(0);
  ASSERT_TRUE(driver_->Click("opt_user"));
  window_->ShowPage(4);
  ASSERT_TRUE(driver_->Click("installPage"));
  rec_.RunDue();  // the job is posted from the UI thread once "install" has gone
  EXPECT_EQ(window_->ShownPage(), 2u);
  EXPECT_EQ(rec_.jobs.size(), 1u);
}

TEST_F(ExePageWndTest, StartingQueuesTheReportAndPostsTheJobOnceItHasGone) {
  rec_.holdReports = true;
  ASSERT_TRUE(driver_->Click("opt_custom"));
  ASSERT_TRUE(driver_->Click("installPage"));
  ASSERT_EQ(rec_.reports.size(), 1u);
  EXPECT_EQ(rec_.reports[0].node, "install");
  EXPECT_EQ(rec_.reports[0].fathernode, "inst");
  // The page changes at once; the job waits until "install" has been sent, so that the event
  // reaches the endpoint before the job's first request. The window makes no folder: the job does.
  EXPECT_EQ(window_->ShownPage(), 2u);
  EXPECT_TRUE(rec_.jobs.empty());
  EXPECT_FALSE(std::filesystem::exists(window_->context()->installDir()));
  ASSERT_EQ(rec_.heldReports.size(), 1u);
  rec_.heldReports[0]();  // "install" has gone: the sending thread hands the job back to the UI thread
  EXPECT_TRUE(rec_.jobs.empty());
  rec_.RunDue();
  ASSERT_EQ(rec_.jobs.size(), 1u);
  EXPECT_EQ(rec_.jobs[0].context, window_->context());
  // No page with an install button is left to click.
  EXPECT_FALSE(driver_->Click("installPage"));
  window_->ShowPage(1);  // even if one came back, the job is not started twice
  ASSERT_TRUE(driver_->Click("installPage"));
  EXPECT_EQ(rec_.jobs.size(), 1u);
  // The head start the job would have given a report that never goes out posts nothing more.
  rec_.Advance(3s);
  EXPECT_EQ(rec_.jobs.size(), 1u);
}

// A statistics endpoint whose connection hangs: the request never goes out, and the job starts
// after two seconds all the same.
TEST_F(ExePageWndTest, AReportThatNeverGoesOutHoldsTheJobTwoSecondsAtMost) {
  rec_.holdReports = true;
  window_->ShowPage(0);
  ASSERT_TRUE(driver_->Click("installPage"));
  rec_.Advance(1900ms);
  EXPECT_TRUE(rec_.jobs.empty());
  rec_.Advance(200ms);
  ASSERT_EQ(rec_.jobs.size(), 1u);
  rec_.heldReports[0]();  // the request goes out late: still one job
  rec_.RunDue();
  EXPECT_EQ(rec_.jobs.size(), 1u);
}

TEST_F(ExePageWndTest, ProgressShowsDownloadAndStageValues) {
  const install::WindowNotifier& notifier = Start();
  EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：1%");

  const struct {
    std::int64_t total, done;
    double bar;
    const char* text;
  } downloads[] = {
      {1000, 10, 2, "正在安装，请不要关闭：2%"},
      {1000, 500, 25, "正在安装，请不要关闭：25%"},
      {0, 500, 25, "正在安装，请不要关闭：25%"},  // ignored
      {1000, 0, 25, "正在安装，请不要关闭：25%"},  // ignored
      {1000, 1000, 50, "正在安装，请不要关闭：50%"},
  };
  // Download fills the first half of the bar: 500 of 1000 is 50%, shown as 25, and 1000 of 1000 as
  // 50. At the low end the value is raised: 10 of 1000 shows 2, not 0.5. A zero total or zero done
  // leaves the last value standing, so the bar does not fall back.
  for (const auto& d : downloads) {
    notifier.OnDownloadProgress(d.total, d.done);
    // Steps past the channel's interval, so each row is shown by itself and not merged with the
    // next.
    rec_.Advance(100ms);
    EXPECT_DOUBLE_EQ(Bar(), d.bar) << d.done;
    EXPECT_EQ(Text("progress_msg"), d.text) << d.done;
  }

  // Stage values go on the bar as they are, without the halving, and need no waiting time. At 100
  // the text loses its percentage.
  notifier.SetProgress(96);
  rec_.RunDue();
  EXPECT_DOUBLE_EQ(Bar(), 96);
  EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：96%");
  notifier.SetProgress(100);
  rec_.RunDue();
  EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：");
  EXPECT_DOUBLE_EQ(window_->FindControlAs<toolkit::Progress>("progress")->Fraction(), 1.0);

  notifier.ShowFinishPage();
  rec_.RunDue();
  EXPECT_EQ(window_->ShownPage(), 3u);
}

TEST_F(ExePageWndTest, DownloadBurstsAreCoalescedAndTheLastValueArrives) {
  const install::WindowNotifier& notifier = Start();
  const int postedBefore = rec_.postedToUi;
  // A burst of 5000 notifications within one instant of the UI clock.
  for (int done = 1; done <= 5000; ++done) notifier.OnDownloadProgress(5000, done);
  EXPECT_EQ(rec_.postedToUi - postedBefore, 1);
  rec_.RunDue();
  EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：50%");

  // A later burst waits for the interval, then shows its last value.
  notifier.OnDownloadProgress(10000, 1000);
  notifier.OnDownloadProgress(10000, 3000);
  rec_.RunDue();
  EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：50%");
  rec_.Advance(40ms);
  EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：15%");

  // A stage value delivers a pending download value first and then stays.
  notifier.OnDownloadProgress(10000, 9000);
  notifier.SetProgress(50);
  rec_.Advance(100ms);
  EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：50%");
  EXPECT_DOUBLE_EQ(Bar(), 50);
}

#ifndef NDEBUG
// The window's operations belong to the UI thread (here, the test's): called from any other
// thread they stop a Debug build at once, instead of racing with the UI thread.
TEST_F(ExePageWndTest, UiOperationsOffTheUiThreadStopADebugBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    std::function<void(ui::ExePageWnd&)> call;
  } cases[] = {
      {"SetProgress", [](ui::ExePageWnd& w) { w.SetProgress(50); }},
      {"OnDownloadProgress", [](ui::ExePageWnd& w) { w.OnDownloadProgress(100, 50); }},
      {"ShowFinishPage", [](ui::ExePageWnd& w) { w.ShowFinishPage(); }},
      {"ShowPage", [](ui::ExePageWnd& w) { w.ShowPage(1); }},
      {"Close", [](ui::ExePageWnd& w) { w.Close(0); }},
  };
  for (const auto& c : cases) {
    EXPECT_DEATH(std::thread([&] { c.call(*window_); }).join(), "called off the thread it belongs to") << c.name;
  }
  window_->SetProgress(50);  // on its own thread, the same call is fine
  EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：50%");
}
#endif

TEST_F(ExePageWndTest, NotificationsForAGoneWindowAreDropped) {
  install::WindowNotifier notifier = Start();
  notifier.OnDownloadProgress(1000, 10);
  notifier.ShowFinishPage();
  window_->Close(0);
  kit_->CollectClosedWindows();  // destroys the window, on the thread it lives on
  window_ = nullptr;
  notifier.SetProgress(60);
  rec_.Advance(3s);  // every queued task finds the window gone (the job's head start included)
  EXPECT_TRUE(rec_.ui.empty());
}

// The window is gone before "install" has been sent: the job is never posted.
TEST_F(ExePageWndTest, AWindowGoneBeforeItsReportHasGoneStartsNoJob) {
  rec_.holdReports = true;
  window_->ShowPage(0);
  ASSERT_TRUE(driver_->Click("installPage"));
  ASSERT_EQ(rec_.heldReports.size(), 1u);
  window_->Close(0);
  kit_->CollectClosedWindows();
  window_ = nullptr;
  rec_.heldReports[0]();
  rec_.Advance(1s);
  EXPECT_TRUE(rec_.jobs.empty());
}

TEST_F(ExePageWndTest, CloseBeforeTheEndAsksAndCancelReturns) {
  // The cancel button and the popup's own close cross must end alike, with close code 0 and the
  // main window enabled again.
  for (const char* dismiss : {"btn_cancel", "closebtn"}) {
    ASSERT_TRUE(driver_->Click("closebtn"));
    ui::MessageWnd* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->owner(), window_);
    EXPECT_FALSE(window_->IsEnabled());
    toolkit::HeadlessDriver popupDriver(*popup);
    EXPECT_EQ(popupDriver.host()->modal_owner(), window_->host());
    EXPECT_EQ(popup->FindControl("title")->text(), "您确定要退出安装吗？");
    // Centred over the main window.
    const toolkit::Point a = driver_->host()->Position();
    const toolkit::Point b = popupDriver.host()->Position();
    // Halving whole sizes can lose a pixel, hence the tolerance of 1.
    EXPECT_NEAR(a.x + window_->window_size().width / 2, b.x + popup->window_size().width / 2, 1);
    EXPECT_NEAR(a.y + window_->window_size().height / 2, b.y + popup->window_size().height / 2, 1);

    ASSERT_TRUE(popupDriver.Click(dismiss));
    EXPECT_EQ(popup->close_code(), 0);
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_TRUE(window_->IsEnabled());
    // Drops the dismissed popup before the next round, so that only the main window is still
    // adopted at the end.
    kit_->CollectClosedWindows();
  }
  EXPECT_TRUE(rec_.reports.empty());
  EXPECT_EQ(rec_.quits, 0);
  EXPECT_FALSE(window_->closed());
  EXPECT_EQ(kit_->adopted_count(), 1u);
}

TEST_F(ExePageWndTest, ConfirmingTheExitReportsAndQuitsAfterTheDelay) {
  Start();
  ASSERT_TRUE(window_->ShownPage() == 2u);
  // The progress page has no close button; the system's close request asks the same way.
  driver_->RequestClose();
  ui::MessageWnd* popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(window_->closed());
  // Behind the popup another close request does nothing more.
  driver_->RequestClose();
  EXPECT_EQ(OpenPopup(), popup);

  toolkit::HeadlessDriver popupDriver(*popup);
  EXPECT_FALSE(rec_.jobs.back().context->stopToken().stop_requested());
  ASSERT_TRUE(popupDriver.Click("btn_ok"));
  EXPECT_EQ(popup->close_code(), 1);
  // The job under way is asked to stop at once, not when the window has gone.
  EXPECT_TRUE(rec_.jobs.back().context->stopToken().stop_requested());
  ASSERT_EQ(rec_.reports.size(), 2u);
  EXPECT_EQ(rec_.reports[1].node, "iclose");
  EXPECT_EQ(rec_.reports[1].fathernode, "inst");
  EXPECT_EQ(rec_.quits, 0);
  rec_.Advance(299ms);
  EXPECT_EQ(rec_.quits, 0);
  EXPECT_FALSE(window_->closed());
  rec_.Advance(1ms);
  EXPECT_EQ(rec_.quits, 1);
  EXPECT_TRUE(window_->closed());
}

TEST_F(ExePageWndTest, AfterTheEndCloseQuitsWithoutAsking) {
  Start();
  window_->ShowFinishPage();
  // This flag, not the finish page, is what turns the question off; the next test shows the page
  // without it.
  window_->context()->MarkInstallFinished();
  ASSERT_TRUE(driver_->Click("closebtn"));
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_EQ(rec_.quits, 0);
  rec_.Advance(299ms);
  EXPECT_FALSE(window_->closed());
  rec_.Advance(1ms);
  EXPECT_TRUE(window_->closed());
  EXPECT_EQ(rec_.quits, 1);
  EXPECT_EQ(rec_.reports.size(), 1u);  // only "install"
}

TEST_F(ExePageWndTest, FinishPageBeforeTheFlagStillAsks) {
  Start();
  window_->ShowFinishPage();  // the job has not set installFinished yet
  ASSERT_TRUE(driver_->Click("closebtn"));
  EXPECT_NE(OpenPopup(), nullptr);
}

// Unlike the close button, which waits 300 ms, the system's request takes effect with no Advance.
// No job was started either: the flag alone decides.
TEST_F(ExePageWndTest, SystemCloseAfterTheEndClosesAndQuitsAtOnce) {
  window_->context()->MarkInstallFinished();
  driver_->RequestClose();
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_TRUE(window_->closed());
  EXPECT_EQ(rec_.quits, 1);
}

TEST_F(ExePageWndTest, OpenMainStartsTheProductAndQuits) {
  Start();
  window_->ShowFinishPage();
  ASSERT_TRUE(driver_->Click("openmain"));
  const std::string dir = window_->context()->installDir();
  ASSERT_EQ(rec_.launches.size(), 1u);
  EXPECT_EQ(rec_.launches[0].first, dir + "Brellix64.exe");  // 64-bit system with mainExe64
  EXPECT_EQ(rec_.launches[0].second, dir);
  EXPECT_EQ(rec_.quits, 1);
  EXPECT_FALSE(window_->closed());  // the loop ends; the window is not destroyed first
}

TEST_F(ExePageWndTest, BrowseReplacesTheBaseAndAppendsTheProductFolderOnce) {
  ASSERT_TRUE(driver_->Click("opt_custom"));
  const struct {
    std::optional<std::string> answer;
    std::string expected;
  } cases[] = {
      {"/srv/apps", "/srv/apps/Corvandel/"},
      {"/", "/Corvandel/"},
      {"/opt/B/", "/opt/B/Corvandel/"},
      {std::nullopt, "/opt/B/Corvandel/"},  // cancelled: nothing changes
  };
  // Each answer replaces the whole base, so folders do not pile up, and a slash is added only
  // where missing: "/" becomes "/Corvandel/", not "//Corvandel/". The path changes within the
  // click, before any posted task runs.
  for (const auto& c : cases) {
    rec_.chooserAnswers.push_back(c.answer);
    ASSERT_TRUE(driver_->Click("btn_selpath"));
    EXPECT_EQ(window_->context()->installDir(), c.expected);
    EXPECT_EQ(Text("savepath"), c.expected);
    EXPECT_EQ(window_->FindControl("savepath")->tooltip(), c.expected);
  }
  // Four titles for four clicks: the cancelled choice opened the chooser too.
  EXPECT_EQ(rec_.chooserTitles, std::vector<std::string>(4, "选择要安装的文件夹"));
  EXPECT_EQ(window_->ShownPage(), 1u);
}

TEST_F(ExePageWndTest, ErrorNoticeWithoutAServiceAddressOffersARetryOnly) {
  ui::MessageWnd* popup = ui::MessageWnd::ShowOver(*window_, ui::MessageWnd::Variant::kErrorNotice);
  ASSERT_NE(popup, nullptr);
  toolkit::HeadlessDriver popupDriver(*popup);
  popup->EnsureLayout();
  EXPECT_EQ(popupDriver.FindShown("btn_cancel"), nullptr);
  EXPECT_EQ(popupDriver.FindShown("btn_ok"), nullptr);  // nobody to contact
  toolkit::Control* retry = popupDriver.FindShown("btn_retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->text(), "重试");
  EXPECT_EQ(retry->rect().width(), 120);
  EXPECT_EQ(retry->rect().height(), 34);
  const toolkit::Rect row = retry->parent()->rect();
  EXPECT_EQ(row.height(), 34);
  EXPECT_NEAR((retry->rect().left + retry->rect().right) / 2.0, (row.left + row.right) / 2.0, 1.0);
  auto* title = popup->FindControlAs<toolkit::Label>("title");
  EXPECT_EQ(title->text(), "您当前安装进度出了问题，请您联系客服进行咨询");
  EXPECT_FALSE(title->single_line());
  EXPECT_EQ(title->rect().width(), 250);
  ASSERT_TRUE(popupDriver.Click("closebtn"));
  EXPECT_EQ(popup->close_code(), 0);
  EXPECT_TRUE(window_->IsEnabled());
  EXPECT_EQ(rec_.quits, 0);
}

}  // namespace
}  // namespace ui_test

namespace ui_test {
namespace {

// At another display scale the notice's buttons and row follow the MulDiv rule.
TEST(MessageWndScale, ErrorNoticeButtonsScaleWithTheDisplay) {
  testsupport::IsolatedHome home;
  Recorder rec;
  toolkit::ToolkitOptions options;
  options.host = toolkit::HostKind::kHeadless;
  options.scalePercent = 150;
  toolkit::Toolkit kit(std::make_shared<ui::ZipSkinSource>(resources::SkinArchive()), options);
  ASSERT_TRUE(kit.Start("", "themes\\default", "lang\\zh_CN"));
  product::InstallerProfile profile = TestProfile();
  profile.serviceLink = "https://service.example/";
  auto owned = std::make_unique<ui::ExePageWnd>(kit, profile, RecordingServices(rec));
  ASSERT_TRUE(owned->Create(nullptr, "t"));
  auto* window = static_cast<ui::ExePageWnd*>(kit.Adopt(std::move(owned)));
  ui::MessageWnd* popup = ui::MessageWnd::ShowOver(*window, ui::MessageWnd::Variant::kErrorNotice);
  ASSERT_NE(popup, nullptr);
  popup->EnsureLayout();
  toolkit::Control* ok = popup->FindControl("btn_ok");
  toolkit::Control* retry = popup->FindControl("btn_retry");
  EXPECT_EQ(ok->rect().width(), 210);
  EXPECT_EQ(ok->rect().height(), 51);
  EXPECT_EQ(retry->rect().width(), 180);
  EXPECT_EQ(retry->rect().height(), 51);
  EXPECT_EQ(ok->parent()->rect().height(), 51);
  kit.Shutdown();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace
}  // namespace ui_test
