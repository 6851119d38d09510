#pragma once

#include <signal.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/exit_codes.h"
#include "app/launch_options.h"
#include "app/main_thread.h"
#include "app/stop_gate.h"
#include "app/terminal_progress.h"
#include "install/job/job_steps.h"
#include "product/install_context.h"
#include "product/install_scope.h"
#include "product/installer_profile.h"
#include "sys/process/environment.h"
#include "threads/task.h"
#include "ui/install_location.h"

namespace app {

// What an unattended run reaches outside itself. The defaults are the window's own (the same
// identity, statistics queue, default folder and job steps); tests replace single members.
struct UnattendedServices {
  std::function<product::Identity()> computeIdentity;
  // Queues one statistics event; `then` runs once it has been sent (see ui::WindowServices).
  std::function<void(product::InstallContextPtr context, std::string_view node, std::string_view fathernode,
                     std::function<void()> then)>
      report;
  // The folder the product folder goes into when --dir is not given; empty when none is known.
  std::function<std::string()> defaultInstallBase;
  // Whether an installation can go into the folder (blocks on the file system).
  std::function<ui::FolderProblem(const std::filesystem::path& folder)> checkFolder;
  // The real steps of the job.
  std::function<install::JobSteps()> makeSteps;
  // Runs the job's task on the worker; false when there is no worker.
  std::function<bool(threads::Task task)> runOnWorker;
  // Where the lines go.
  TerminalProgress::Outputs outputs;
  // Ends the run's loop (the job has ended or the run could not start).
  std::function<void()> quit;
  // Ends the process at once with `code` (a stop request before any file was placed).
  std::function<void(int code)> endProcessNow;
};

// The real services for `profile` in `scope` (per user, or per machine when root runs it); the
// programs started get `programEnvironment`.
UnattendedServices DefaultUnattendedServices(const product::InstallerProfile& profile,
                                             sys::Environment programEnvironment, product::InstallScope scope);

// The whole installation without a window, run by the UI thread's loop in place of the window
// session: the folder is checked first (a folder that cannot be used ends the run before anything
// is sent or fetched), then the statistics events "inst" and "install" go out as the window sends
// them, and the install job runs on the worker with the same steps as for the window, reporting to
// a TerminalProgress through the window's route. The product is started only with --launch.
// Never touches the window system.
//
// Ctrl-C, SIGTERM and SIGHUP stop the job (its transfer ends, what arrived is kept for the next
// run) and the run ends with ExitCode::kStopped, while the job has not begun to put files in place;
// once it has, the run ends when the job does, with the job's outcome.
class UnattendedSession final : public UiSession {
 public:
  UnattendedSession(const product::InstallerProfile& profile, LaunchOptions options, UnattendedServices services);
  ~UnattendedSession() override;

  void Start() override;
  void Stop() override;
  int exit_code() const override { return ToInt(exitCode_); }

  // What a stop request does (the signal handler calls it on the UI thread).
  void OnStopRequested();

 private:
  // Ends the run with `code` (the loop quits; the worker finishes what it runs).
  void End(ExitCode code);
  // The install folder, and why it cannot be used (empty when it can) with the run's code then.
  struct FolderChoice {
    std::string dir;
    std::string problem;
    ExitCode code = ExitCode::kInstalled;
  };
  FolderChoice ChooseInstallDir() const;
  void PostJob();

  product::InstallerProfile profile_;
  LaunchOptions options_;
  UnattendedServices services_;
  product::InstallContextPtr context_;
  std::shared_ptr<StopGate> gate_;
  std::unique_ptr<TerminalProgress> progress_;
  std::vector<unsigned> signalSources_;
  std::optional<struct sigaction> brokenPipeBefore_;  // restored by Stop
  ExitCode exitCode_ = app::ExitCode::kFailed;
  bool ended_ = false;
  bool stopping_ = false;  // a stop was asked of the job
};

}  // namespace app
