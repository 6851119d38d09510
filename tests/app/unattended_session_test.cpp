/*
 * Runs the unattended session from start to exit code with its outside services and job steps
 * swapped for lambdas, then checks the code, the order of what happened and the text written. A
 * test adjusts the options, services or hooks first and then calls Run, which blocks until the
 * message loop ends. Events and steps append to one shared note list, so a single comparison shows
 * both what ran and in which order. The two hooks run inside the download and extraction steps, on
 * the job's thread, which lets a test time a stop to either phase.
 */
#include "app/unattended_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/main_thread.h"
#include "product/installer_profile.h"
#include "threads/thread_registry.h"

namespace {

using app::ExitCode;
using app::LaunchOptions;

// A whole unattended run on a UI thread and a worker of its own, with every outside service
// replaced: statistics events are noted, steps are the test's.
class UnattendedRun {
 public:
  // The stubs that record something capture this. That holds because the mutex member makes the
  // object neither copyable nor movable.
  explicit UnattendedRun(LaunchOptions options = Unattended()) : options_(std::move(options)) {
    profile_.displayName = "Vantoria";
    profile_.productDirName = "Corvandel";
    services_.computeIdentity = [] { return product::Identity{}; };
    // Notes only the node name and runs the continuation at once, as if the event had been
    // delivered without delay. The continuation may be empty, hence the check.
    services_.report = [this](product::InstallContextPtr, std::string_view node, std::string_view,
                              std::function<void()> then) {
      Note("event " + std::string(node));
      if (then) then();
    };
    services_.defaultInstallBase = [] { return std::string("/home/someone/.local/share/"); };
    services_.checkFolder = [](const std::filesystem::path&) { return ui::FolderProblem::kNone; };
    // The job has to run off the UI thread: StopFromJob blocks the job's thread until the UI
    // thread has handled a task, which would deadlock if both were the same.
    services_.runOnWorker = [](threads::Task task) { return threads::PostTask(threads::kMiscThreadId, std::move(task)); };
    services_.outputs.progress = [this](std::string_view text) { out_ += text; };
    services_.outputs.problems = [this](std::string_view text) { err_ += text; };
    services_.quit = [] { threads::PostQuitMessage(0); };
    // Only remembers the code, since really ending the process would take the test runner with it.
    // An empty value afterwards means the session never asked.
    services_.endProcessNow = [this](int code) { endedNow_ = code; };
    steps_.downloadPackage = [this](const product::InstallContext& context, const net::HttpClient::ProgressFunction&) {
      Note("download into " + context.installDir());
      // The hook comes before the token is read, so a stop it requests is already seen by this
      // same call.
      if (duringDownload_) duringDownload_();
      // As the real download: a stop ends it as stopped.
      if (context.stopToken().stop_requested()) {
        return std::optional<install::JobFailure>(install::JobFailure(
            install::JobFailureCause::kPackageNotDelivered, "stopped", product::FailureCause::kCancelled));
      }
      return std::optional<install::JobFailure>();
    };
    steps_.extractPackage = [this](const product::InstallContext&, const std::filesystem::path&, const std::string&,
                                   const install::ExtractionProgress&) {
      Note("extract");
      if (duringExtraction_) duringExtraction_();
      return install::ExtractionResult{};
    };
    steps_.launchAsDesktopUser = [this](const std::string&, const std::string&) {
      Note("launch");
      return true;
    };
    steps_.reportSucceeded = [this](const product::InstallContext&) { Note("event succeed"); };
  }

  static LaunchOptions Unattended() {
    LaunchOptions options;
    options.mode = LaunchOptions::Mode::kUnattended;
    return options;
  }

  // The steps are copied when the session asks for them, so changes made before Run count.
  // Ownership of the session moves to the main thread object, which dies on return: session_ may
  // be used only while Run is going.
  int Run() {
    services_.makeSteps = [this] { return steps_; };
    auto session = std::make_unique<app::UnattendedSession>(profile_, options_, services_);
    session_ = session.get();
    app::MainThread main(std::move(session));
    main.RunOnCurrentThread();
    return main.exit_code();
  }

  // Asks the run to stop, as Ctrl-C does, from the job's thread; returns once it was asked.
  void StopFromJob() {
    // The promise lives in this stack frame and the task holds a reference to it. The wait keeps
    // the frame alive until the UI thread has set the value.
    std::promise<void> asked;
    threads::PostTask(threads::kUiThreadId, [this, &asked] {
      session_->OnStopRequested();
      asked.set_value();
    });
    asked.get_future().wait();
  }

  // Steps note from the worker while the test's own thread reads, so both sides take the lock, and
  // notes() hands out a copy.
  void Note(std::string what) {
    std::lock_guard lock(mutex_);
    notes_.push_back(std::move(what));
  }
  std::vector<std::string> notes() {
    std::lock_guard lock(mutex_);
    return notes_;
  }

  product::InstallerProfile profile_;
  LaunchOptions options_;
  app::UnattendedServices services_;
  install::JobSteps steps_;
  std::function<void()> duringDownload_;
  std::function<void()> duringExtraction_;
  app::UnattendedSession* session_ = nullptr;
  // Neither text is locked: the tests read them only after Run has returned.
  std::string out_;
  std::string err_;
  std::optional<int> endedNow_;
  std::mutex mutex_;
  std::vector<std::string> notes_;
};

TEST(UnattendedSessionTest, InstallsAfterTheEventsAndStartsTheProductOnlyWhenAsked) {
  UnattendedRun run;
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.notes(), (std::vector<std::string>{"event inst", "event install",
                                                    "download into /home/someone/.local/share/Corvandel/", "extract",
                                                    "event succeed"}));
  EXPECT_NE(run.out_.find("Installed into /home/someone/.local/share/Corvandel/"), std::string::npos) << run.out_;

  // The folder given has no trailing slash, yet the product folder is still joined on properly:
  // /srv/apps becomes /srv/apps/Corvandel/. The launch is expected before the success event.
  LaunchOptions launching = UnattendedRun::Unattended();
  launching.launch = true;
  launching.dir = "/srv/apps";
  UnattendedRun launched(launching);
  EXPECT_EQ(launched.Run(), 0);
  EXPECT_EQ(launched.notes(), (std::vector<std::string>{"event inst", "event install",
                                                         "download into /srv/apps/Corvandel/", "extract", "launch",
                                                         "event succeed"}));
}

TEST(UnattendedSessionTest, AFolderThatCannotBeUsedEndsTheRunBeforeAnythingIsSent) {
  struct Case {
    std::string dir;        // --dir, or empty for the default
    std::string defaultBase;
    ui::FolderProblem problem;
    ExitCode code;
    std::string says;
  };
  // The first two cases fail in the folder check and differ in exit code by the kind of problem.
  // In the third the check would pass, so the refusal comes from having neither a --dir nor a
  // default base.
  const std::vector<Case> cases = {
      {"/srv/file/x", "/home/someone/.local/share/", ui::FolderProblem::kNotAFolder, ExitCode::kBadArguments,
       "the install folder /srv/file/x/Corvandel/ cannot be used: a file stands where a folder must be"},
      {"", "/home/someone/.local/share/", ui::FolderProblem::kNotWritable, ExitCode::kNotWritten,
       "this user cannot write there"},
      {"", "", ui::FolderProblem::kNone, ExitCode::kBadArguments, "no install folder is known"},
  };
  for (const Case& c : cases) {
    LaunchOptions options = UnattendedRun::Unattended();
    options.dir = c.dir;
    UnattendedRun run(options);
    run.services_.defaultInstallBase = [base = c.defaultBase] { return base; };
    run.services_.checkFolder = [problem = c.problem](const std::filesystem::path&) { return problem; };
    EXPECT_EQ(run.Run(), app::ToInt(c.code)) << c.says;
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(run.notes().empty()) << "sent or fetched: " << run.notes().front();
    EXPECT_NE(run.err_.find(c.says), std::string::npos) << run.err_;
  }
}

TEST(UnattendedSessionTest, AStopDuringTheDownloadStopsTheJobAndNothingIsPlaced) {
  UnattendedRun run;
  // The stop is requested while the download step is still running; the step then finds its token
  // set and returns the cancelled failure, so the job never reaches extraction.
  run.duringDownload_ = [&run] { run.StopFromJob(); };
  EXPECT_EQ(run.Run(), app::ToInt(ExitCode::kStopped));
  EXPECT_FALSE(run.endedNow_) << "the job ended by itself: the process need not be ended without it";
  const std::vector<std::string> notes = run.notes();
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "extract"), 0) << "files placed after the stop";
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "event succeed"), 0);
  EXPECT_NE(run.err_.find("stopping; nothing is installed"), std::string::npos) << run.err_;
  EXPECT_NE(run.err_.find("[X-STOP] (exit code 130)"), std::string::npos) << run.err_;
}

TEST(UnattendedSessionTest, AStopWhileTheFilesArePlacedWaitsForTheJob) {
  UnattendedRun run;
  // The extraction stub does not look at the stop token, so it finishes normally. The run must
  // then count as a success, with code 0 and the success event last.
  run.duringExtraction_ = [&run] { run.StopFromJob(); };
  EXPECT_EQ(run.Run(), 0);
  EXPECT_FALSE(run.endedNow_) << "the process was ended while files were placed";
  EXPECT_EQ(run.notes().back(), "event succeed");
  EXPECT_NE(run.err_.find("the files are being put in place: the run ends once they are"), std::string::npos)
      << run.err_;
}

}  // namespace
