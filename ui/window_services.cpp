#include "ui/window_services.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "install/job/install_job.h"
#include "install/job/job_steps.h"
#include "net/stats_reporter.h"
#include "resources/embedded.h"
#include "product/identity.h"
#include "sys/log/run_log.h"
#include "sys/process/launch.h"
#include "threads/thread_registry.h"
#include "toolkit/window/folder_chooser.h"
#include "ui/install_location.h"
#include "ui/background_step.h"
#include "ui/report_queue.h"

namespace ui {
namespace {

// One identity computed by whichever comes first: the task on another thread, or the caller that
// needs it before that task has begun.
class IdentityAhead {
 public:
  explicit IdentityAhead(std::function<product::Identity()> compute) : compute_(std::move(compute)) {}

  // The other thread's task.
  void Run() {
    std::unique_lock lock(mutex_);
    if (state_ != State::kQueued) return;  // the caller took it over
    state_ = State::kComputing;
    lock.unlock();
    product::Identity identity = compute_();
    lock.lock();
    identity_ = std::move(identity);
    state_ = State::kDone;
    done_.notify_all();
  }

  // The caller: the identity, computed here when the task has not begun.
  product::Identity Take() {
    std::unique_lock lock(mutex_);
    if (state_ == State::kQueued) {
      state_ = State::kTaken;
      lock.unlock();
      return compute_();
    }
    done_.wait(lock, [this] { return state_ == State::kDone || state_ == State::kTaken; });
    if (state_ == State::kTaken) {  // a second call: compute again, as without a head start
      lock.unlock();
      return compute_();
    }
    state_ = State::kTaken;
    return std::move(identity_);
  }

 private:
  enum class State { kQueued, kComputing, kDone, kTaken };
  const std::function<product::Identity()> compute_;
  std::mutex mutex_;
  std::condition_variable done_;
  State state_ = State::kQueued;
  product::Identity identity_;
};

}  // namespace

WindowServices WithIdentityAhead(WindowServices services) {
  if (!services.computeIdentity || !services.runOffUi) return services;
  auto ahead = std::make_shared<IdentityAhead>(std::move(services.computeIdentity));
  services.runOffUi([ahead] { ahead->Run(); });
  services.computeIdentity = [ahead] { return ahead->Take(); };
  return services;
}

WindowServices DefaultWindowServices(const product::InstallerProfile& profile, sys::Environment programEnvironment,
                                     product::InstallScope scopeIn) {
  auto shared = std::make_shared<const product::InstallerProfile>(profile);
  auto environment = std::make_shared<const sys::Environment>(std::move(programEnvironment));
  auto scope = std::make_shared<const product::InstallScope>(std::move(scopeIn));
  WindowServices s;
  s.computeIdentity = [shared, scope] { return product::ComputeSystemIdentity(*shared, *scope); };
  auto reports = std::make_shared<ReportQueue>(
      [shared](const product::InstallContext& context, const std::string& node, const std::string& fathernode,
               const std::function<void()>& sent) {
        net::StatsReporter(*shared).Report(context, context.appId(), node, fathernode, context.channelPos(), sent);
      });
  s.reportStartupLater = [reports](product::InstallContextPtr context) {
    threads::PostDelayedTask(
        threads::kUiThreadId, [reports, context = std::move(context)] { reports->Send(context, "inst", ""); },
        std::chrono::milliseconds(1000));
  };
  s.report = [reports](product::InstallContextPtr context, std::string_view node, std::string_view fathernode,
                       std::function<void()> then) {
    reports->Send(std::move(context), std::string(node), std::string(fathernode), std::move(then));
  };
  s.defaultInstallBase = [scope] { return scope->MachineInstallBase().value_or(DefaultInstallBase()); };
  s.inspectFolder = [scope](const std::filesystem::path& folder) {
    return InspectInstallFolder(folder, scope->perMachine());
  };
  s.runOffUi = [](threads::Task task) { threads::PostTask(threads::kMiscThreadId, std::move(task)); };
  s.chooseFolder = [](toolkit::Window* owner, const std::string& title) { return toolkit::ChooseFolder(owner, title); };
  s.licenceBytes = [] {
    const auto bytes = resources::LicenceText();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  s.windowIcon = [] {
    const auto bytes = resources::WindowIcon();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  s.postInstallJob = [shared, environment, scope](product::InstallContextPtr context, install::WindowNotifier notifier) {
    install::JobEnvironment machine;
    machine.programEnvironment = *environment;
    machine.scope = *scope;
    install::JobSteps steps = install::DefaultJobSteps(*shared, std::move(machine));
    steps.downloadPackage = InBackground(std::move(steps.downloadPackage));
    steps.verifyPackage = InBackground(std::move(steps.verifyPackage));
    steps.extractPackage = InBackground(std::move(steps.extractPackage));
    auto job = std::make_shared<install::InstallJob>(*shared, std::move(context), std::move(notifier),
                                                     std::move(steps));
    threads::PostTask(threads::kMiscThreadId, [job] { job->Run(); });
  };
  s.launchAsDesktopUser = [environment](const std::string& program, const std::string& workingFolder) {
    return sys::LaunchAsDesktopUser(program, workingFolder, *environment);
  };
  s.openLink = [environment](const std::string& link) { sys::ShellOpen(link, "", *environment); };
  s.postToUi = [](threads::Task task, std::chrono::milliseconds delay) {
    if (delay.count() <= 0) {
      threads::PostTask(threads::kUiThreadId, std::move(task));
    } else {
      threads::PostDelayedTask(threads::kUiThreadId, std::move(task), delay);
    }
  };
  s.quit = [] { threads::PostQuitMessage(0); };
  s.logLocation = [] { return sys::RunLogLocation(); };
  return s;
}

}  // namespace ui
