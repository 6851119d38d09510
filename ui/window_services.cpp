#include "ui/window_services.h"

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "install/job/install_job.h"
#include "install/job/job_steps.h"
#include "net/stats_reporter.h"
#include "platform/registry_file.h"
#include "resources/embedded.h"
#include "sys/identity.h"
#include "sys/process/launch.h"
#include "toolkit/thread/thread_registry.h"
#include "toolkit/window/folder_chooser.h"
#include "ui/install_location.h"

namespace ui {

WindowServices DefaultWindowServices(const app::InstallerProfile& profile, sys::Environment programEnvironment) {
  auto shared = std::make_shared<const app::InstallerProfile>(profile);
  auto environment = std::make_shared<const sys::Environment>(std::move(programEnvironment));
  WindowServices s;
  s.computeIdentity = [shared] {
    platform::RegistryFile registry(platform::RegistryFile::DefaultPath());
    return sys::ComputeIdentity(*shared, sys::SystemIdentitySources(registry));
  };
  s.reportStartupLater = [shared](app::InstallContextPtr context) {
    // Detached: the window never waits for it, and the context lives as long as it needs it.
    std::thread([shared, context = std::move(context)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      net::StatsReporter(*shared).Report(*context, context->appId(), "inst", "", context->channelPos());
    }).detach();
  };
  s.report = [shared](const app::InstallContext& context, std::string_view node, std::string_view fathernode) {
    net::StatsReporter(*shared).Report(context, context.appId(), node, fathernode, context.channelPos());
  };
  s.defaultInstallBase = [] { return DefaultInstallBase(); };
  s.freeSpaceText = [](const std::filesystem::path& folder) { return FreeSpaceText(folder); };
  s.chooseFolder = [](toolkit::Window* owner, const std::string& title) { return toolkit::ChooseFolder(owner, title); };
  s.licenceBytes = [] {
    const auto bytes = resources::LicenceText();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  s.windowIcon = [] {
    const auto bytes = resources::WindowIcon();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  s.postInstallJob = [shared, environment](app::InstallContextPtr context, install::WindowNotifier notifier,
                                           std::function<bool()> stillWanted) {
    install::JobEnvironment machine;
    machine.programEnvironment = *environment;
    auto job = std::make_shared<install::InstallJob>(*shared, std::move(context), std::move(notifier),
                                                     install::DefaultJobSteps(*shared, std::move(machine)));
    toolkit::PostTask(toolkit::kMiscThreadId, [job, stillWanted = std::move(stillWanted)] {
      if (!stillWanted || stillWanted()) job->Run();
    });
  };
  s.launchAsDesktopUser = [environment](const std::string& program, const std::string& workingFolder) {
    return sys::LaunchAsDesktopUser(program, workingFolder, *environment);
  };
  s.openLink = [environment](const std::string& link) { sys::ShellOpen(link, "", *environment); };
  s.postToUi = [](toolkit::Task task, std::chrono::milliseconds delay) {
    if (delay.count() <= 0) {
      toolkit::PostTask(toolkit::kUiThreadId, std::move(task));
    } else {
      toolkit::PostDelayedTask(toolkit::kUiThreadId, std::move(task), delay);
    }
  };
  s.quit = [] { toolkit::PostQuitMessage(0); };
  return s;
}

}  // namespace ui
