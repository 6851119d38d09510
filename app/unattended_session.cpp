#include "app/unattended_session.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "install/job/install_job.h"
#include "install/job/job_notifications.h"
#include "platform/write_all.h"
#include "sys/format.h"
#include "sys/log/run_log.h"
#include "threads/thread_registry.h"
#include "ui/window_services.h"

namespace app {
namespace {

// Why a folder cannot take the installation, for the terminal.
std::string FolderProblemLine(ui::FolderProblem problem) {
  switch (problem) {
    case ui::FolderProblem::kNone:
      break;
    case ui::FolderProblem::kNoFolder:
      return "no folder is known";
    case ui::FolderProblem::kNotAbsolute:
      return "it is not an absolute path";
    case ui::FolderProblem::kNotAFolder:
      return "a file stands where a folder must be";
    case ui::FolderProblem::kNotWritable:
      return "this user cannot write there";
    case ui::FolderProblem::kOthersCanChange:
      return "another user could change it, and an installation for every user needs a folder only root can change";
  }
  return {};
}

TerminalProgress::Sink FileSink(int fd) {
  return [fd](std::string_view text) { platform::WriteAll(fd, text.data(), text.size()); };
}

// How long a stopped job may take to end before the process ends without it.
constexpr std::chrono::milliseconds kStopLimit{5000};

gboolean OnStopSignal(gpointer session) {
  static_cast<UnattendedSession*>(session)->OnStopRequested();
  return G_SOURCE_CONTINUE;
}

}  // namespace

UnattendedServices DefaultUnattendedServices(const product::InstallerProfile& profile,
                                             sys::Environment programEnvironment, product::InstallScope scope) {
  // The window's services hold the one statistics queue and identity of this process, and the
  // default folder of its scope.
  ui::WindowServices window = ui::DefaultWindowServices(profile, programEnvironment, scope);
  UnattendedServices s;
  s.computeIdentity = std::move(window.computeIdentity);
  s.report = std::move(window.report);
  s.defaultInstallBase = std::move(window.defaultInstallBase);
  s.checkFolder = [forEveryUser = scope.perMachine()](const std::filesystem::path& folder) {
    return ui::InspectInstallFolder(folder, forEveryUser).problem;
  };
  s.makeSteps = [profile, environment = std::move(programEnvironment), scope = std::move(scope)] {
    install::JobEnvironment machine;
    machine.programEnvironment = environment;
    machine.scope = scope;
    return install::DefaultJobSteps(profile, std::move(machine));
  };
  s.runOnWorker = [](threads::Task task) { return threads::PostTask(threads::kMiscThreadId, std::move(task)); };
  s.outputs.progress = FileSink(STDOUT_FILENO);
  s.outputs.problems = FileSink(STDERR_FILENO);
  s.outputs.rewriting = ::isatty(STDOUT_FILENO) == 1;
  s.quit = [] { threads::PostQuitMessage(0); };
  s.endProcessNow = [](int code) { ::_exit(code); };
  return s;
}

UnattendedSession::UnattendedSession(const product::InstallerProfile& profile, LaunchOptions options,
                                     UnattendedServices services)
    : profile_(profile),
      options_(std::move(options)),
      services_(std::move(services)),
      context_(std::make_shared<product::InstallContext>()),
      gate_(std::make_shared<StopGate>()) {}

UnattendedSession::~UnattendedSession() { Stop(); }

UnattendedSession::FolderChoice UnattendedSession::ChooseInstallDir() const {
  const bool chosen = !options_.dir.empty();
  const std::string base = chosen ? ui::ChosenFolderAsBase(options_.dir)
                                  : (services_.defaultInstallBase ? services_.defaultInstallBase() : std::string());
  if (base.empty()) {
    return {"", "no install folder is known for this user: give one with --dir=PATH", ExitCode::kBadArguments};
  }
  const std::string dir = ui::AppendProductFolder(base, profile_.productDirName);
  const ui::FolderProblem problem =
      services_.checkFolder ? services_.checkFolder(std::filesystem::path(dir)) : ui::FolderProblem::kNone;
  if (problem == ui::FolderProblem::kNone) return {dir, "", ExitCode::kInstalled};
  // A folder given on the command line is a bad argument; the default one is a folder this user
  // cannot write, mended by choosing another.
  return {dir,
          sys::FormatText("the install folder %s cannot be used: %s; choose another with --dir=PATH", dir.c_str(),
                          FolderProblemLine(problem).c_str()),
          chosen ? ExitCode::kBadArguments : ExitCode::kNotWritten};
}

void UnattendedSession::Start() {
  const FolderChoice folder = ChooseInstallDir();
  progress_ = std::make_unique<TerminalProgress>(services_.outputs, folder.dir, [this](ExitCode code) { End(code); },
                                                 sys::RunLogLocation().string());
  if (!folder.problem.empty()) {
    progress_->Problem(folder.problem);
    End(folder.code);
    return;
  }

  for (int signal : {SIGINT, SIGTERM, SIGHUP}) signalSources_.push_back(g_unix_signal_add(signal, &OnStopSignal, this));
  // A reader that goes away (`| head`) must not kill the run halfway through putting the files in
  // place: the lines are then lost, the installation goes on. (Programs the job starts get every
  // signal back at its default.)
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  if (::sigaction(SIGPIPE, &ignore, &before) == 0) brokenPipeBefore_ = before;

  if (services_.computeIdentity) context_->SetIdentity(services_.computeIdentity());
  context_->SetServiceLink(profile_.serviceLink);
  context_->SetInstallDir(folder.dir);
  progress_->Started(profile_.displayName);

  // As from the window: "inst", then "install", and the job once "install" has gone, so that the
  // events reach the endpoint before the job's first request.
  if (!services_.report) {
    PostJob();
    return;
  }
  services_.report(context_, "inst", "", {});
  threads::WeakPtr<install::JobNotifications> alive = progress_->GetWeakPtr();
  services_.report(context_, "install", "inst", [this, alive] {
    // On the sending thread: the job is posted from the UI thread, while the run still exists.
    threads::PostTask(threads::kUiThreadId, [this, alive] {
      if (alive.get() != nullptr) PostJob();
    });
  });
}

void UnattendedSession::PostJob() {
  if (ended_) return;
  install::JobSteps steps = services_.makeSteps ? services_.makeSteps() : install::JobSteps{};
  if (!options_.launch) {
    steps.launchAsDesktopUser = nullptr;
  } else if (steps.launchAsDesktopUser) {
    // The job goes on either way; the person who asked for the start is told when it did not
    // happen. The line reaches the terminal before the job's end, which the route posts after it.
    steps.launchAsDesktopUser = [launch = std::move(steps.launchAsDesktopUser), alive = progress_->GetWeakPtr(),
                                 this](const std::string& program, const std::string& folder) {
      const bool started = launch(program, folder);
      if (!started) {
        threads::PostTask(threads::kUiThreadId, [this, alive] {
          if (alive.get() != nullptr) {
            progress_->Problem("the product was not started: no graphical session (DISPLAY or WAYLAND_DISPLAY) "
                               "to show it in, or its start failed");
          }
        });
      }
      return started;
    };
  }
  if (steps.extractPackage) {
    steps.extractPackage = [gate = gate_, extract = std::move(steps.extractPackage)](
                               const product::InstallContext& context, const std::filesystem::path& package,
                               const std::string& installDir, const install::ExtractionProgress& progress) {
      if (!gate->BeginPlacing()) {
        install::ExtractionResult stopped;
        stopped.problem = install::ExtractionProblem::kEntryNotInstalled;
        stopped.detail = "stopped before the files were put in place";
        return stopped;
      }
      return extract(context, package, installDir, progress);
    };
  }
  install::WindowNotifier notifier(progress_->GetWeakPtr(), install::WindowNotifier::PostToThread(threads::kUiThreadId));
  auto job = std::make_shared<install::InstallJob>(profile_, context_, std::move(notifier), std::move(steps));
  if (!services_.runOnWorker || !services_.runOnWorker([job] { job->Run(); })) {
    progress_->Problem("the installer cannot start its worker thread; nothing was installed");
    End(ExitCode::kFailed);
  }
}

void UnattendedSession::OnStopRequested() {
  if (ended_) return;
  if (gate_->StopNow()) {
    if (stopping_) return;
    stopping_ = true;
    progress_->Problem("stopping; nothing is installed (the next run continues the download)");
    // The job ends its waits and its transfer at once, keeping what arrived for the next run,
    // and fails as stopped. Should it not end soon, the process ends without it: nothing has
    // been placed, so nothing can be left half made.
    context_->RequestStop();
    threads::PostDelayedTask(
        threads::kUiThreadId,
        [this, alive = progress_->GetWeakPtr()] {
          if (alive.get() == nullptr || ended_) return;
          progress_->Problem("stopped");
          if (services_.endProcessNow) services_.endProcessNow(ToInt(ExitCode::kStopped));
          End(ExitCode::kStopped);
        },
        kStopLimit);
    return;
  }
  progress_->Problem("the files are being put in place: the run ends once they are");
}

void UnattendedSession::End(ExitCode code) {
  if (ended_) return;
  ended_ = true;
  exitCode_ = code;
  if (services_.quit) services_.quit();
}

void UnattendedSession::Stop() {
  for (unsigned source : signalSources_) g_source_remove(source);
  signalSources_.clear();
  if (brokenPipeBefore_) ::sigaction(SIGPIPE, &*brokenPipeBefore_, nullptr);
  brokenPipeBefore_.reset();
}

}  // namespace app
