#pragma once

// A headless installer window over the real skin archive, with every outside service replaced
// by a recorder: nothing leaves the machine, no program starts, and the UI loop is a queue the
// test runs by hand on a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "product/installer_profile.h"
#include "tests/support/isolated_home.h"
#include "toolkit/toolkit.h"
#include "toolkit/window/headless_driver.h"
#include "ui/exe_page_wnd.h"
#include "ui/message_wnd.h"
#include "ui/ui_language.h"
#include "ui/window_services.h"

namespace ui_test {

// What the window asked of the outside world.
struct Recorder {
  struct Report {
    std::string node;
    std::string fathernode;
    bool folderExisted;  // whether the install folder existed when the report was made
  };
  struct PostedJob {
    product::InstallContextPtr context;
    std::optional<install::WindowNotifier> notifier;
  };
  struct Posted {
    std::chrono::milliseconds due;
    std::chrono::milliseconds delay;
    threads::Task task;
  };

  std::vector<Report> reports;
  // With holdReports, a report's continuation waits in heldReports until the test runs it (an
  // event that has not been sent yet); otherwise it runs at once.
  bool holdReports = false;
  std::vector<std::function<void()>> heldReports;
  int offUiTasks = 0;
  std::string defaultBase = std::string(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "") + "/.local/share/";
  std::vector<product::InstallContextPtr> startupReports;
  std::vector<PostedJob> jobs;
  std::vector<std::pair<std::string, std::string>> launches;
  std::vector<std::string> openedLinks;
  std::vector<std::string> chooserTitles;
  std::deque<std::optional<std::string>> chooserAnswers;
  std::string licence = "许可协议\r\n第一条";
  int licenceLoads = 0;
  int quits = 0;
  std::filesystem::path logLocation;  // what the window names as the run's log
  std::chrono::milliseconds now{0};
  std::deque<Posted> ui;  // the UI thread's queue
  int postedToUi = 0;

  // Runs every task due by now, in due order (ties in post order).
  void RunDue();
  // Moves the clock on and runs what has become due.
  void Advance(std::chrono::milliseconds by);
};

ui::WindowServices RecordingServices(Recorder& recorder);

product::InstallerProfile TestProfile();

class WindowFixture : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The popup shown over the window, if one is open.
  ui::MessageWnd* OpenPopup() const;
  // The text of the first control of that name, "<missing>" when there is none.
  std::string Text(const char* name) const;
  // Starts the installation from the welcome page (the job is posted from the UI queue once
  // "install" has gone) and hands back the new job's notifier.
  const install::WindowNotifier& Start();
  // Drains the toolkit's idle work (collection of closed windows).
  void Idle();

  Recorder rec_;
  product::InstallerProfile profile_ = TestProfile();
  // The language the toolkit starts in (set by a test's constructor to change it).
  ui::Language language_ = ui::Language::kChinese;
  std::unique_ptr<toolkit::Toolkit> kit_;
  ui::ExePageWnd* window_ = nullptr;  // adopted by the toolkit
  std::unique_ptr<toolkit::HeadlessDriver> driver_;
};

}  // namespace ui_test
