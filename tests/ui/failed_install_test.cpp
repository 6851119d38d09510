// A failed installation as the window handles it: what the user sees, how they get out, the
// retry and the contact button; and the install folder refused on the custom page before any
// job starts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/ui/window_fixture.h"
#include "toolkit/controls/progress.h"

namespace ui_test {
namespace {

using namespace std::chrono_literals;

class FailedInstallTest : public WindowFixture {
 protected:
  // Lets the latest job fail with `cause`; hands back the error notice.
  ui::MessageWnd* Fail(install::JobFailureCause cause) { return Fail(install::JobFailure(cause, "detail")); }
  ui::MessageWnd* Fail(const install::JobFailure& failure) {
    const install::WindowNotifier notifier = *rec_.jobs.back().notifier;
    notifier.OnDownloadProgress(1000, 300);
    notifier.OnDownloadProgress(1000, 600);  // held back by the route: delivered just before the failure
    notifier.OnInstallFailed(failure);
    rec_.Advance(100ms);
    return OpenPopup();
  }
  ui::MessageWnd* StartAndFail(install::JobFailureCause cause) {
    Start();
    return Fail(cause);
  }
  bool Shown(const char* name) const { return driver_->FindShown(name) != nullptr; }
  size_t Count(const std::string& node) const {
    size_t n = 0;
    for (const auto& r : rec_.reports) n += r.node == node ? 1 : 0;
    return n;
  }
};

TEST_F(FailedInstallTest, TheErrorNoticeOpensOverTheProgressPageWithWhatWentWrong) {
  using install::JobFailure;
  using install::JobFailureCause;
  using product::FailureCause;
  rec_.logLocation = home_.home() / ".cache/VantoriaSetup/setup.log";
  const struct {
    JobFailure failure;
    const char* text;    // the progress page
    const char* notice;  // the error notice, before its log line
  } cases[] = {
      {JobFailure(JobFailureCause::kPackageNotDelivered, "timeout"), "安装失败：无法连接到下载服务器，错误代码 D-NET",
       "无法连接到下载服务器。请检查网络连接或代理设置后重试。\n错误代码：D-NET"},
      {JobFailure(JobFailureCause::kPackageNotDelivered, "404", FailureCause::kServerError, 404),
       "安装失败：下载服务器返回错误（状态码 404），错误代码 D-404",
       "下载服务器返回错误（状态码 404）。请稍后重试，如仍失败请联系客服。\n错误代码：D-404"},
      {JobFailure(JobFailureCause::kPackageNotDelivered, "no URL", FailureCause::kServerError),
       "安装失败：下载服务器返回错误，错误代码 D-HTTP", "下载服务器返回错误。请稍后重试，如仍失败请联系客服。\n错误代码：D-HTTP"},
      {JobFailure(JobFailureCause::kPackageNotDelivered, "verify", FailureCause::kCertificateNotTrusted),
       "安装失败：服务器证书不受信任，错误代码 D-TLS",
       "服务器证书不受信任。请检查系统时间是否正确，或代理是否拦截了加密连接。\n错误代码：D-TLS"},
      {JobFailure(JobFailureCause::kPackageNotDelivered, "libcurl is missing", FailureCause::kNetworkLibraryMissing),
       "安装失败：系统缺少网络组件 libcurl，错误代码 L-CURL",
       "系统缺少网络组件 libcurl。请安装 libcurl4 或 libcurl3-gnutls 软件包后重试。\n错误代码：L-CURL"},
      {JobFailure(JobFailureCause::kPackageNotTrusted, "bad"), "安装失败：安装包签名校验未通过，错误代码 S-SIG",
       "安装包签名校验未通过。安装包可能已被篡改，请重试或联系客服。\n错误代码：S-SIG"},
      {JobFailure(JobFailureCause::kPackageUnreadable, "not a zip"), "安装失败：安装包已损坏，错误代码 P-ZIP",
       "安装包已损坏。请重试。\n错误代码：P-ZIP"},
      {JobFailure(JobFailureCause::kEntryNotInstalled, "EIO"), "安装失败：文件写入失败，错误代码 W-IO",
       "文件写入失败。请检查磁盘后重试。\n错误代码：W-IO"},
      {JobFailure(JobFailureCause::kEntryNotInstalled, "ENOSPC", FailureCause::kDiskFull, 0, 28),
       "安装失败：磁盘空间不足，错误代码 W-FULL", "磁盘空间不足。请清理磁盘或返回选择其他位置。\n错误代码：W-FULL"},
      {JobFailure(JobFailureCause::kInstallFolderUnusable, "EACCES"), "安装失败：文件夹无法写入，错误代码 W-DIR",
       "文件夹无法写入。请检查文件夹权限，或返回选择其他位置。\n错误代码：W-DIR"},
      {JobFailure(JobFailureCause::kNotEnoughSpace, "1 GB"), "安装失败：磁盘空间不足，错误代码 W-FULL",
       "磁盘空间不足。请清理磁盘或返回选择其他位置。\n错误代码：W-FULL"},
  };

  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ui::MessageWnd* notice = Fail(c.failure);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->variant(), ui::MessageWnd::Variant::kErrorNotice);
    // Where the log is, the home folder written "~".
    EXPECT_EQ(notice->FindControl("title")->text(),
              std::string(c.notice) + "\n日志：~/.cache/VantoriaSetup/setup.log");
    EXPECT_FALSE(window_->IsEnabled());
    EXPECT_EQ(window_->ShownPage(), 2u);
    EXPECT_EQ(Text("progress_msg"), c.text);
    // Never the finish page, never the finished flag.
    EXPECT_FALSE(window_->context()->IsInstallFinished());
    // The notice's own close cross leaves the progress page with its ways out.
    toolkit::HeadlessDriver(*notice).Click("closebtn");
    EXPECT_TRUE(window_->IsEnabled());
    EXPECT_TRUE(Shown("btn_retry"));
    EXPECT_TRUE(Shown("opt_back"));
    EXPECT_TRUE(Shown("closebtn"));
    // The next attempt starts from the same state as the first.
    ASSERT_TRUE(driver_->Click("btn_retry"));
    rec_.RunDue();  // the new job is posted once its "install" has gone
    EXPECT_FALSE(Shown("btn_retry"));
    EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：1%");
    kit_->CollectClosedWindows();
  }
}

TEST_F(FailedInstallTest, AJobStoppedBecauseTheUserLeftShowsNothing) {
  Start();
  ui::MessageWnd* notice =
      Fail(install::JobFailure(install::JobFailureCause::kPackageNotDelivered, "stopped", product::FailureCause::kCancelled));
  EXPECT_EQ(notice, nullptr);
  EXPECT_EQ(Text("progress_msg").find("安装失败"), std::string::npos);
}

TEST_F(FailedInstallTest, AfterAFailureClosingNeedsNoConfirmation) {
  // The close cross of the progress page and the system's close request alike.
  ASSERT_NE(StartAndFail(install::JobFailureCause::kPackageNotDelivered), nullptr);
  toolkit::HeadlessDriver(*OpenPopup()).Click("closebtn");
  ASSERT_TRUE(driver_->Click("closebtn"));
  EXPECT_EQ(OpenPopup(), nullptr);
  rec_.Advance(300ms);
  EXPECT_TRUE(window_->closed());
  EXPECT_EQ(rec_.quits, 1);
  EXPECT_EQ(Count("iclose"), 0u);  // the installation had ended: nobody quit it
}

TEST_F(FailedInstallTest, SystemCloseWithTheNoticeOpenClosesWithoutAsking) {
  ASSERT_NE(StartAndFail(install::JobFailureCause::kPackageUnreadable), nullptr);
  toolkit::HeadlessDriver(*OpenPopup()).Click("closebtn");
  driver_->RequestClose();
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_TRUE(window_->closed());
  EXPECT_EQ(rec_.quits, 1);
}

TEST_F(FailedInstallTest, AnExitConfirmationOpenWhenTheJobFailsGivesWayToTheNotice) {
  const install::WindowNotifier notifier = Start();
  driver_->RequestClose();
  ui::MessageWnd* confirmation = OpenPopup();
  ASSERT_NE(confirmation, nullptr);
  notifier.OnInstallFailed({install::JobFailureCause::kPackageNotDelivered, "404"});
  rec_.RunDue();
  EXPECT_TRUE(confirmation->closed());
  ui::MessageWnd* notice = OpenPopup();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->variant(), ui::MessageWnd::Variant::kErrorNotice);
  EXPECT_EQ(Count("iclose"), 0u);
}

TEST_F(FailedInstallTest, RetryFromTheNoticeRunsTheWholeJobAgainAndDropsTheOldAttempt) {
  const install::WindowNotifier first = Start();
  first.OnInstallFailed({install::JobFailureCause::kPackageNotDelivered, "404"});
  rec_.RunDue();
  ui::MessageWnd* notice = OpenPopup();
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(toolkit::HeadlessDriver(*notice).Click("btn_retry"));
  rec_.RunDue();
  EXPECT_EQ(notice->close_code(), 1);
  EXPECT_TRUE(window_->IsEnabled());
  // Each attempt reports "install" before its job; the start-up "inst" is not repeated.
  EXPECT_EQ(Count("install"), 2u);
  ASSERT_EQ(rec_.jobs.size(), 2u);
  EXPECT_EQ(rec_.jobs[1].context, window_->context());
  EXPECT_EQ(window_->ShownPage(), 2u);

  // A late value of the failed attempt does not move the new one's bar.
  first.OnDownloadProgress(1000, 900);
  rec_.Advance(100ms);
  EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：1%");
  const install::WindowNotifier second = *rec_.jobs[1].notifier;
  second.OnDownloadProgress(1000, 500);
  rec_.Advance(100ms);
  EXPECT_EQ(Text("progress_msg"), "正在安装，请不要关闭：25%");
  // While the new job runs, closing asks again and no second retry starts.
  ASSERT_FALSE(driver_->Click("btn_retry"));
  driver_->RequestClose();
  EXPECT_NE(OpenPopup(), nullptr);
  EXPECT_EQ(OpenPopup()->variant(), ui::MessageWnd::Variant::kExitConfirmation);
}

TEST_F(FailedInstallTest, BackLeadsToAnotherFolderAndAnotherAttempt) {
  ASSERT_NE(StartAndFail(install::JobFailureCause::kInstallFolderUnusable), nullptr);
  toolkit::HeadlessDriver(*OpenPopup()).Click("closebtn");
  ASSERT_TRUE(driver_->Click("opt_back"));
  EXPECT_EQ(window_->ShownPage(), 0u);
  ASSERT_TRUE(driver_->Click("opt_custom"));
  const std::filesystem::path other = home_.home() / "other";
  rec_.chooserAnswers.push_back(other.string());
  ASSERT_TRUE(driver_->Click("btn_selpath"));
  rec_.RunDue();
  EXPECT_EQ(window_->context()->installDir(), other.string() + "/Corvandel/");
  ASSERT_TRUE(driver_->Click("installPage"));
  rec_.RunDue();
  EXPECT_EQ(rec_.jobs.size(), 2u);
  EXPECT_EQ(window_->ShownPage(), 2u);
  // The folder of a running job cannot change.
  rec_.chooserAnswers.push_back("/elsewhere");
  window_->BrowseInstallFolder();
  EXPECT_EQ(window_->context()->installDir(), other.string() + "/Corvandel/");
}

class ServiceLinkTest : public FailedInstallTest {
 protected:
  ServiceLinkTest() { profile_.serviceLink = "https://service.example/help"; }
};

TEST_F(ServiceLinkTest, ContactButtonBesideTheRetryOpensTheProfilesAddress) {
  rec_.logLocation = "/var/tmp/setup.log";
  ui::MessageWnd* notice = StartAndFail(install::JobFailureCause::kPackageNotDelivered);
  ASSERT_NE(notice, nullptr);
  // The log is what the service will ask for.
  EXPECT_EQ(notice->FindControl("title")->text(),
            "无法连接到下载服务器。请检查网络连接或代理设置后重试。\n错误代码：D-NET\n联系客服时请提供日志：/var/tmp/setup.log");
  EXPECT_EQ(window_->context()->serviceLink(), "https://service.example/help");
  toolkit::HeadlessDriver popupDriver(*notice);
  notice->EnsureLayout();
  toolkit::Control* ok = popupDriver.FindShown("btn_ok");
  toolkit::Control* retry = popupDriver.FindShown("btn_retry");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(ok->text(), "联系客服");
  EXPECT_EQ(ok->rect().width(), 140);
  EXPECT_EQ(ok->rect().height(), 34);
  // The two buttons sit side by side, centred as a pair in their row.
  const toolkit::Rect row = ok->parent()->rect();
  EXPECT_LT(retry->rect().right, ok->rect().left);
  EXPECT_NEAR((retry->rect().left + ok->rect().right) / 2.0, (row.left + row.right) / 2.0, 1.0);
  // Contact keeps the notice up.
  ASSERT_TRUE(popupDriver.Click("btn_ok"));
  EXPECT_EQ(rec_.openedLinks, std::vector<std::string>{"https://service.example/help"});
  EXPECT_FALSE(notice->closed());
}

// --- the install folder, checked before any job starts ---------------------------------------------

class InstallFolderTest : public WindowFixture {
 protected:
  void Choose(const std::filesystem::path& folder) {
    window_->ShowPage(1);
    rec_.chooserAnswers.push_back(folder.string());
    ASSERT_TRUE(driver_->Click("btn_selpath"));
  }
};

TEST_F(InstallFolderTest, AnUnusableFolderIsRefusedOnTheCustomPage) {
  const std::filesystem::path file = home_.home() / "a-file";
  std::ofstream(file) << "x";
  const struct {
    std::filesystem::path chosen;
    const char* message;
  } cases[] = {
      {file, "此位置不是文件夹，请选择其他安装文件夹"},              // .../a-file/Corvandel
      {file / "below", "此位置不是文件夹，请选择其他安装文件夹"},    // a file on the way
      {"/proc", "此文件夹无法写入，请选择其他安装文件夹"},           // no folder can be made there
  };
  for (const auto& c : cases) {
    Choose(c.chosen);
    rec_.RunDue();
    EXPECT_FALSE(window_->InstallFolderUsable()) << c.chosen;
    EXPECT_EQ(Text("savepath_msg"), c.message) << c.chosen;
    // Pressed on any page, install starts nothing and shows the custom page with the reason.
    window_->ShowPage(0);
    ASSERT_TRUE(driver_->Click("installPage"));
    EXPECT_EQ(window_->ShownPage(), 1u);
    EXPECT_TRUE(rec_.jobs.empty());
    EXPECT_TRUE(rec_.reports.empty());
  }
  // A usable folder is accepted again (and nothing of the check is left in it).
  Choose(home_.home() / "apps");
  rec_.RunDue();
  EXPECT_TRUE(window_->InstallFolderUsable());
  EXPECT_EQ(Text("savepath_msg"), "所需空间：28.8MB 可用空间：12.50 GB");
  for (const auto& entry : std::filesystem::directory_iterator(home_.home())) {
    EXPECT_EQ(entry.path().filename().string().find(".vantoria-probe"), std::string::npos) << entry.path();
  }
  ASSERT_TRUE(driver_->Click("installPage"));
  rec_.RunDue();
  EXPECT_EQ(rec_.jobs.size(), 1u);
}

TEST_F(InstallFolderTest, InstallPressedWhileTheCheckRunsStartsOnceTheFolderIsKnownGood) {
  Choose(home_.home() / "apps");
  // The check has run off the UI thread; its answer has not reached the window yet.
  EXPECT_GE(rec_.offUiTasks, 2);
  EXPECT_FALSE(window_->InstallFolderUsable());
  ASSERT_TRUE(driver_->Click("installPage"));
  EXPECT_TRUE(rec_.jobs.empty());
  EXPECT_EQ(window_->ShownPage(), 1u);
  rec_.RunDue();
  EXPECT_EQ(rec_.jobs.size(), 1u);
  EXPECT_EQ(window_->ShownPage(), 2u);
}

TEST_F(InstallFolderTest, OnlyTheLatestChoiceCounts) {
  Choose("/proc");
  Choose(home_.home() / "apps");
  rec_.RunDue();  // the answer about /proc arrives first and is dropped
  EXPECT_TRUE(window_->InstallFolderUsable());
  EXPECT_EQ(Text("savepath_msg"), "所需空间：28.8MB 可用空间：12.50 GB");
}

class NoDataFolderTest : public WindowFixture {
 protected:
  NoDataFolderTest() { rec_.defaultBase = ""; }
};

TEST_F(NoDataFolderTest, WithoutADefaultTheUserChoosesAFolderFirst) {
  EXPECT_EQ(window_->context()->installDir(), "");  // never "/" or "/Corvandel/"
  EXPECT_EQ(Text("savepath"), "");
  EXPECT_EQ(Text("savepath_msg"), "未找到默认安装位置，请点击“浏览”选择安装文件夹");
  ASSERT_TRUE(driver_->Click("installPage"));
  EXPECT_EQ(window_->ShownPage(), 1u);
  EXPECT_TRUE(rec_.jobs.empty());
  rec_.chooserAnswers.push_back(home_.home().string());
  ASSERT_TRUE(driver_->Click("btn_selpath"));
  rec_.RunDue();
  EXPECT_EQ(window_->context()->installDir(), home_.home().string() + "/Corvandel/");
  ASSERT_TRUE(driver_->Click("installPage"));
  rec_.RunDue();
  EXPECT_EQ(rec_.jobs.size(), 1u);
}

}  // namespace
}  // namespace ui_test
