// The whole installer process with a headless window: the real UI loop and worker thread, the
// real task posting and delays, a stand-in install job on the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/installer_process.h"
#include "app/installer_session.h"
#include "tests/support/https/fault_server.h"
#include "tests/support/https/test_certificates.h"
#include "tests/support/isolated_home.h"
#include "tests/ui/window_fixture.h"
#include "toolkit/controls/label.h"
#include "threads/thread_registry.h"
#include "toolkit/window/headless_driver.h"
#include "ui/exe_page_wnd.h"
#include "ui/message_wnd.h"

namespace ui_test {
namespace {

using namespace std::chrono_literals;

// Runs `first` on the UI loop once the window is up and its install folder has been checked.
class DrivenSession final : public app::UiSession {
 public:
  DrivenSession(const product::InstallerProfile& profile, ui::WindowServices services,
                std::function<void(ui::ExePageWnd&)> first)
      : inner_(profile, std::move(services), HeadlessOptions()), first_(std::move(first)) {}

  void Start() override {
    inner_.Start();
    ui::ExePageWnd* window = inner_.window();
    ASSERT_NE(window, nullptr);
    WhenReady(window);
  }
  void Stop() override { inner_.Stop(); }

  void WhenReady(ui::ExePageWnd* window) {
    threads::PostDelayedTask(threads::kUiThreadId, threads::BindWeak(window->GetWeakPtr(), [this, window] {
                               if (window->InstallFolderUsable()) {
                                 first_(*window);
                               } else {
                                 WhenReady(window);
                               }
                             }),
                             5ms);
  }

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
      product::Identity id;
      id.appId = "qmvt";
      return id;
    };
    s.reportStartupLater = [](product::InstallContextPtr) {};
    s.report = [this](product::InstallContextPtr, std::string_view node, std::string_view, std::function<void()> then) {
      reports_ += std::string(node) + ";";
      if (then) then();
    };
    s.launchAsDesktopUser = [](const std::string&, const std::string&) { return true; };
    auto realPost = s.postToUi;
    s.postToUi = [this, realPost](threads::Task task, std::chrono::milliseconds delay) {
      ++postedToUi_;
      realPost(std::move(task), delay);
    };
    return s;
  }
  int Run(ui::WindowServices services, std::function<void(ui::ExePageWnd&)> first) {
    return app::RunInstallerProcess(profile_, product::InstallScope{}, [&]() -> std::unique_ptr<app::UiSession> {
      return std::make_unique<DrivenSession>(profile_, std::move(services), std::move(first));
    });
  }

  product::InstallerProfile profile_ = TestProfile();
  std::string reports_;  // UI thread only
  std::atomic<int> postedToUi_{0};
};

TEST_F(InstallerSessionTest, AnInstallationRunsToTheFinishPageAndTheCloseButtonEndsTheProcess) {
  std::string shownAtFinish;
  std::atomic<int> downloadPosts{-1};
  ui::WindowServices services = Services();
  services.postInstallJob = [&](product::InstallContextPtr context, install::WindowNotifier notifier) {
    threads::PostTask(threads::kMiscThreadId, [&, context, notifier] {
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
        threads::PostDelayedTask(threads::kUiThreadId, threads::BindWeak(window.GetWeakPtr(), [&poll] { poll(); }),
                                 10ms);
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
  services.postInstallJob = [&](product::InstallContextPtr context, install::WindowNotifier notifier) {
    threads::PostTask(threads::kMiscThreadId, [&, context, notifier] {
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

// A statistics endpoint that takes the request and never answers: the window keeps answering,
// the job waits for "install" to have gone (so it never starts here), and the end of the process
// waits for the queued events only briefly.
TEST_F(InstallerSessionTest, AStatisticsEndpointThatHangsNeverHoldsTheWindow) {
  const std::optional<testsupport::TestCertificates> certificates =
      testsupport::MakeTestCertificates(home_.root() / "ca");
  ASSERT_TRUE(certificates.has_value());
  testsupport::FaultServer endpoint(home_.root() / "stats", testsupport::FaultServer::Mode::kStallAfterHeaders,
                                    *certificates);
  ASSERT_TRUE(endpoint.running());
  profile_.statsHost = endpoint.Origin().substr(std::string("https://").size());
  profile_.caBundlePath = certificates->caFile.string();

  ui::WindowServices services = ui::DefaultWindowServices(profile_, sys::Environment::OfThisProcess());
  services.computeIdentity = [] {
    product::Identity id;
    id.appId = "qmvt";
    return id;
  };
  std::atomic<int> jobsPosted{0};
  services.postInstallJob = [&](product::InstallContextPtr, install::WindowNotifier) {
    ++jobsPosted;
  };
  std::vector<std::string> steps;  // UI thread only
  const auto started = std::chrono::steady_clock::now();
  const int code = Run(services, [&](ui::ExePageWnd& window) {
    toolkit::HeadlessDriver driver(window);
    ASSERT_TRUE(driver.Click("installPage"));
    steps.push_back("page " + std::to_string(window.ShownPage().value_or(99)));
    // Wait on the UI loop itself until the endpoint has the request, then go on clicking.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&, poll, w = &window] {
      if (endpoint.RequestLines().empty()) {
        threads::PostDelayedTask(threads::kUiThreadId, threads::BindWeak(w->GetWeakPtr(), [poll] { (*poll)(); }), 10ms);
        return;
      }
      toolkit::HeadlessDriver d(*w);
      d.RequestClose();
      ui::MessageWnd* popup = w->open_popup();
      ASSERT_NE(popup, nullptr);
      steps.push_back("confirmation");
      toolkit::HeadlessDriver popupDriver(*popup);
      ASSERT_TRUE(popupDriver.Click("btn_ok"));
      steps.push_back("confirmed");
      *poll = nullptr;
    };
    (*poll)();
  });
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"page 2", "confirmation", "confirmed"}));
  // "install" went out before the job's first request could, and the job did not wait for its
  // answer, which never came.
  EXPECT_EQ(jobsPosted.load(), 1);
  ASSERT_FALSE(endpoint.RequestLines().empty());
  EXPECT_NE(endpoint.RequestLines()[0].find("/api/count/flow?data="), std::string::npos);
  // The client's own limit is 30 s; the end gives the queue about 2 s.
  EXPECT_LT(took, std::chrono::seconds(20));
}

}  // namespace
}  // namespace ui_test
