// The whole installer process with a headless window: the real UI loop and worker thread, the
// real task posting and delays, a stand-in install job on the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/installer_process.h"
#include "app/installer_session.h"
#include "tests/support/isolated_home.h"
#include "tests/ui/window_fixture.h"
#include "toolkit/controls/label.h"
#include "toolkit/thread/thread_registry.h"
#include "toolkit/window/headless_driver.h"
#include "ui/exe_page_wnd.h"
#include "ui/message_wnd.h"

namespace ui_test {
namespace {

using namespace std::chrono_literals;

// Posts `first` to the UI loop once the window is up.
class DrivenSession final : public app::UiSession {
 public:
  DrivenSession(const app::InstallerProfile& profile, ui::WindowServices services,
                std::function<void(ui::ExePageWnd&)> first)
      : inner_(profile, std::move(services), HeadlessOptions()), first_(std::move(first)) {}

  void Start() override {
    inner_.Start();
    ui::ExePageWnd* window = inner_.window();
    ASSERT_NE(window, nullptr);
    toolkit::PostTask(toolkit::kUiThreadId, window->ToWeakCallback([this, window] { first_(*window); }));
  }
  void Stop() override { inner_.Stop(); }

 private:
  static toolkit::ToolkitOptions HeadlessOptions() {
    toolkit::ToolkitOptions options;
    options.host = toolkit::HostKind::kHeadless;
    return options;
  }
  app::InstallerSession inner_;
  std::function<void(ui::ExePageWnd&)> first_;
};

class InstallerSessionTest : public testsupport::IsolatedHomeTest {
 protected:
  // The real services, less the network, the launcher and the identity.
  ui::WindowServices Services() {
    ui::WindowServices s = ui::DefaultWindowServices(profile_, sys::Environment::OfThisProcess());
    s.computeIdentity = [] {
      app::Identity id;
      id.appId = "qmvt";
      return id;
    };
    s.reportStartupLater = [](app::InstallContextPtr) {};
    s.report = [this](const app::InstallContext&, std::string_view node, std::string_view) {
      reports_ += std::string(node) + ";";
    };
    s.launchAsDesktopUser = [](const std::string&, const std::string&) { return true; };
    auto realPost = s.postToUi;
    s.postToUi = [this, realPost](toolkit::Task task, std::chrono::milliseconds delay) {
      ++postedToUi_;
      realPost(std::move(task), delay);
    };
    return s;
  }
  int Run(ui::WindowServices services, std::function<void(ui::ExePageWnd&)> first) {
    return app::RunInstallerProcess(profile_, [&]() -> std::unique_ptr<app::UiSession> {
      return std::make_unique<DrivenSession>(profile_, std::move(services), std::move(first));
    });
  }

  app::InstallerProfile profile_ = TestProfile();
  std::string reports_;  // UI thread only
  std::atomic<int> postedToUi_{0};
};

TEST_F(InstallerSessionTest, AnInstallationRunsToTheFinishPageAndTheCloseButtonEndsTheProcess) {
  std::string shownAtFinish;
  std::atomic<int> downloadPosts{-1};
  ui::WindowServices services = Services();
  services.postInstallJob = [&](app::InstallContextPtr context, install::WindowNotifier notifier,
                                std::function<bool()> stillWanted) {
    toolkit::PostTask(toolkit::kMiscThreadId, [&, context, notifier, stillWanted] {
      if (!stillWanted()) return;
      const int before = postedToUi_.load();
      for (int done = 1; done <= 20000; ++done) notifier.OnDownloadProgress(20000, done);
      downloadPosts = postedToUi_.load() - before;
      notifier.SetProgress(97);
      notifier.ShowFinishPage();
      context->MarkInstallFinished();
    });
  };
  int closeClicks = 0;
  services.quit = [&closeClicks, realQuit = services.quit] {
    ++closeClicks;
    realQuit();
  };
  ui::ExePageWnd* seen = nullptr;
  std::function<void()> poll;  // outlives the UI loop
  const int code = Run(services, [&](ui::ExePageWnd& window) {
    seen = &window;
    toolkit::HeadlessDriver driver(window);
    ASSERT_TRUE(driver.Click("installPage"));
    // Polls the UI loop until the job's finish page is up, then closes.
    poll = [&window, &poll, &shownAtFinish] {
      if (window.ShownPage() != 3u || !window.context()->IsInstallFinished()) {
        toolkit::PostDelayedTask(toolkit::kUiThreadId, window.ToWeakCallback([&poll] { poll(); }), 10ms);
        return;
      }
      shownAtFinish = window.FindControl("progress_msg")->text();
      toolkit::HeadlessDriver d(window);
      EXPECT_TRUE(d.Click("closebtn"));
      EXPECT_EQ(window.open_popup(), nullptr);
    };
    poll();
  });
  EXPECT_EQ(code, 0);
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(reports_, "install;");
  EXPECT_EQ(shownAtFinish, "正在安装，请不要关闭：97%");
  EXPECT_EQ(closeClicks, 1);
  // 20000 notifications reach the UI thread as a handful of coalesced deliveries.
  EXPECT_GE(downloadPosts.load(), 1);
  EXPECT_LT(downloadPosts.load(), 2000);
}

TEST_F(InstallerSessionTest, ConfirmedExitWaitsForTheRunningJob) {
  std::atomic<bool> jobEnded{false};
  std::atomic<bool> release{false};
  ui::WindowServices services = Services();
  services.postInstallJob = [&](app::InstallContextPtr context, install::WindowNotifier notifier,
                                std::function<bool()> stillWanted) {
    toolkit::PostTask(toolkit::kMiscThreadId, [&, context, notifier, stillWanted] {
      if (!stillWanted()) return;
      notifier.OnDownloadProgress(100, 10);
      while (!release) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(200ms);  // still busy after the window has gone
      notifier.SetProgress(97);            // dropped: the window is gone
      notifier.ShowFinishPage();
      context->MarkInstallFinished();
      jobEnded = true;
    });
  };
  const int code = Run(services, [&](ui::ExePageWnd& window) {
    toolkit::HeadlessDriver driver(window);
    ASSERT_TRUE(driver.Click("installPage"));
    driver.RequestClose();
    ui::MessageWnd* popup = window.open_popup();
    ASSERT_NE(popup, nullptr);
    toolkit::HeadlessDriver popupDriver(*popup);
    ASSERT_TRUE(popupDriver.Click("btn_ok"));
    release = true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(jobEnded.load());
  EXPECT_EQ(reports_, "install;iclose;");
}

}  // namespace
}  // namespace ui_test
