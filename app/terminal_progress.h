#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/exit_codes.h"
#include "install/job/job_notifications.h"
#include "threads/weak_ptr.h"

namespace app {

// The install job's progress for a person at a terminal, or for the log of a deployment tool.
//
// Each stage gets a line of its own ("Downloading the package", "Putting the files in place",
// the registration, the links); the download and the extraction also give their percentage. On a
// terminal (`rewriting`) that percentage rewrites its line in place; otherwise a plain line is
// written at each tenth, so that a log holds a handful of lines and never a carriage return. A
// failure goes to the problem stream with its meaning, its short code, its exit code, the job's
// detail and where the log is.
//
// Lives on the thread the job's route posts to (WindowNotifier, as the window does), and is
// called only there.
class TerminalProgress final : public install::JobNotifications {
 public:
  using Sink = std::function<void(std::string_view text)>;
  struct Outputs {
    Sink progress;          // stdout
    Sink problems;          // stderr
    bool rewriting = false; // the progress stream is a terminal
  };
  // Told once, when the job has ended, with the process's exit code.
  using EndFunction = std::function<void(ExitCode code)>;

  // `logLocation`: where the run's log is (named with a failure); empty: not named.
  TerminalProgress(Outputs outputs, std::string installDir, EndFunction ended, std::string logLocation = {});

  // The first line: what is installed where.
  void Started(std::string_view productName);
  // A line on the problem stream; a line being rewritten is ended first.
  void Problem(std::string_view line);

  void SetProgress(int percent) override;
  void OnDownloadProgress(std::int64_t total, std::int64_t received) override;
  void ShowFinishPage() override;
  void OnInstallFailed(const install::JobFailure& failure) override;

  threads::WeakPtr<install::JobNotifications> GetWeakPtr();

 private:
  enum class Stage { kNone, kDownload, kExtraction, kRegistered, kLinked, kEnded };

  // Enters `stage` (its first line) unless it is the current one.
  void EnterStage(Stage stage, std::string_view title);
  // The stage's percentage: rewritten in place, or a plain line at each tenth.
  void ShowPercent(std::string_view title, int percent, std::string_view extra);
  void EndOpenLine();

  Outputs outputs_;
  std::string installDir_;
  EndFunction ended_;
  std::string logLocation_;
  Stage stage_ = Stage::kNone;
  int shownPercent_ = -1;   // the last percentage written in the current stage
  bool lineOpen_ = false;   // a rewritten line waits for its end
  threads::WeakPtrFactory<TerminalProgress> weakFactory_{this};
};

}  // namespace app
