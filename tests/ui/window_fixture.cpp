#include "tests/ui/window_fixture.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>

#include "resources/embedded.h"
#include "ui/zip_skin_source.h"

namespace ui_test {

void Recorder::RunDue() {
  for (;;) {
    auto next = std::min_element(ui.begin(), ui.end(), [](const Posted& a, const Posted& b) { return a.due < b.due; });
    if (next == ui.end() || next->due > now) return;
    threads::Task task = std::move(next->task);
    ui.erase(next);
    task();
  }
}

void Recorder::Advance(std::chrono::milliseconds by) {
  // The clock jumps the whole way before anything runs. From 0, Advance(100ms) runs a task due at
  // 10 once; if it posts itself again with 10ms, the new entry is due at 110 and waits.
  now += by;
  RunDue();
}

ui::WindowServices RecordingServices(Recorder& r) {
  ui::WindowServices s;
  s.computeIdentity = [] {
    product::Identity id;
    id.osBits = 64;
    id.appId = "qmvt";
    id.channelPos = "empty";
    id.machineId = "0123456789abcdef0123456789abcdef";
    return id;
  };
  s.reportStartupLater = [&r](product::InstallContextPtr context) { r.startupReports.push_back(std::move(context)); };
  s.report = [&r](product::InstallContextPtr context, std::string_view node, std::string_view fathernode,
                  std::function<void()> then) {
    std::error_code ec;
    r.reports.push_back({std::string(node), std::string(fathernode),
                         std::filesystem::is_directory(context->installDir(), ec)});
    if (r.holdReports) {
      r.heldReports.push_back(std::move(then));
    } else if (then) {
      then();
    }
  };
  s.defaultInstallBase = [&r] { return r.defaultBase; };
  // The real check of the folder, with a fixed free space.
  s.inspectFolder = [](const std::filesystem::path& folder) {
    ui::FolderState state;
    state.problem = ui::CheckInstallFolder(folder);
    state.freeSpace = "12.50 GB";
    return state;
  };
  s.runOffUi = [&r](threads::Task task) {
    ++r.offUiTasks;
    task();
  };
  s.chooseFolder = [&r](toolkit::Window*, const std::string& title) -> std::optional<std::string> {
    r.chooserTitles.push_back(title);
    if (r.chooserAnswers.empty()) return std::nullopt;
    auto answer = r.chooserAnswers.front();
    r.chooserAnswers.pop_front();
    return answer;
  };
  s.licenceBytes = [&r] {
    ++r.licenceLoads;
    return r.licence;
  };
  s.windowIcon = [] {
    const auto bytes = resources::WindowIcon();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  s.postInstallJob = [&r](product::InstallContextPtr context, install::WindowNotifier notifier) {
    r.jobs.push_back({std::move(context), std::move(notifier)});
  };
  s.launchAsDesktopUser = [&r](const std::string& program, const std::string& folder) {
    r.launches.emplace_back(program, folder);
    return true;
  };
  s.openLink = [&r](const std::string& link) { r.openedLinks.push_back(link); };
  s.postToUi = [&r](threads::Task task, std::chrono::milliseconds delay) {
    ++r.postedToUi;
    r.ui.push_back({r.now + delay, delay, std::move(task)});
  };
  s.quit = [&r] { ++r.quits; };
  s.logLocation = [&r] { return r.logLocation; };
  return s;
}

product::InstallerProfile TestProfile() {
  product::InstallerProfile p;
  p.appId = "qmvt";
  p.mutexName = "vantoria-ui-test";
  p.displayName = "Vantoria";
  p.productDirName = "Corvandel";
  p.requiredSpaceText = "28.8MB";
  p.mainExe = "Brellix.exe";
  p.mainExe64 = "Brellix64.exe";
  return p;
}

void WindowFixture::SetUp() {
  toolkit::ToolkitOptions options;
  options.host = toolkit::HostKind::kHeadless;
  kit_ = std::make_unique<toolkit::Toolkit>(std::make_shared<ui::ZipSkinSource>(resources::SkinArchive()), options);
  ASSERT_TRUE(kit_->Start("", "themes\\default", ui::LanguageFolder(language_)));
  auto window = std::make_unique<ui::ExePageWnd>(*kit_, profile_, RecordingServices(rec_));
  ASSERT_TRUE(window->Create(nullptr, ui::ExePageWnd::Title(*kit_, profile_))) << window->create_error();
  window_ = static_cast<ui::ExePageWnd*>(kit_->Adopt(std::move(window)));
  window_->CenterWindow();
  window_->ShowWindow();
  driver_ = std::make_unique<toolkit::HeadlessDriver>(*window_);
  rec_.RunDue();  // the answer of the first check of the install folder
}

void WindowFixture::TearDown() {
  // The driver refers to the window, so it goes before the toolkit that owns the window. The last
  // drain runs the idle work that the shutdown leaves behind.
  driver_.reset();
  if (kit_) kit_->Shutdown();
  kit_.reset();
  Idle();
}

void WindowFixture::Idle() {
  // FALSE means the call does not block; it returns false once no source is ready, which ends the
  // loop.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

ui::MessageWnd* WindowFixture::OpenPopup() const { return window_ != nullptr ? window_->open_popup() : nullptr; }

std::string WindowFixture::Text(const char* name) const {
  auto* c = window_->FindControl(name);
  return c != nullptr ? c->text() : std::string("<missing>");
}

const install::WindowNotifier& WindowFixture::Start() {
  const size_t before = rec_.jobs.size();
  window_->ShowPage(0);
  EXPECT_TRUE(driver_->Click("installPage"));
  rec_.RunDue();
  EXPECT_EQ(rec_.jobs.size(), before + 1);
  return *rec_.jobs.back().notifier;
}

}  // namespace ui_test
