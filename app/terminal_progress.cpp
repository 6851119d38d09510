/*
 * Turns the install job's notifications into lines of text and hands the final exit code to
 * ended_. stage_ tells which part of the job is being shown: entering a new one closes the open
 * line and resets the percentage, and kEnded silences later progress and outcomes. Where
 * outputs_.rewriting is set, one line is redrawn in place; otherwise whole lines are added, at
 * most one for each tenth of a stage.
 */
#include "app/terminal_progress.h"

#include <algorithm>
#include <utility>

#include "sys/format.h"

namespace app {
namespace {

constexpr std::string_view kDownloadTitle = "Downloading the package";
constexpr std::string_view kExtractionTitle = "Putting the files in place";

// "3.2 MB" (decimal megabytes, as download tools show them).
std::string Megabytes(std::int64_t bytes) {
  return sys::FormatText("%.1f MB", static_cast<double>(bytes) / 1e6);
}

}  // namespace

TerminalProgress::TerminalProgress(Outputs outputs, std::string installDir, EndFunction ended, std::string logLocation)
    : outputs_(std::move(outputs)),
      installDir_(std::move(installDir)),
      ended_(std::move(ended)),
      logLocation_(std::move(logLocation)) {}

threads::WeakPtr<install::JobNotifications> TerminalProgress::GetWeakPtr() {
  threads::WeakPtr<TerminalProgress> weak = weakFactory_.GetWeakPtr();
  return weak;
}

void TerminalProgress::Started(std::string_view productName) {
  outputs_.progress(sys::FormatText("Installing %s into %s\n", std::string(productName).c_str(), installDir_.c_str()));
}

// Only rewriting output leaves a line open. Other text must come through here first, or it would
// continue on the progress line.
void TerminalProgress::EndOpenLine() {
  if (!lineOpen_) return;
  outputs_.progress("\n");
  lineOpen_ = false;
}

void TerminalProgress::Problem(std::string_view line) {
  EndOpenLine();
  outputs_.problems(sys::FormatText("VantoriaSetup: %s\n", std::string(line).c_str()));
}

void TerminalProgress::EnterStage(Stage stage, std::string_view title) {
  if (stage_ == stage) return;
  EndOpenLine();
  stage_ = stage;
  // -1 means nothing shown yet, so the new stage's first percentage is printed whatever the last
  // stage reached.
  shownPercent_ = -1;
  // On a terminal the stage's first line is the one its percentage rewrites.
  if (!outputs_.rewriting && !title.empty()) outputs_.progress(sys::FormatText("%s\n", std::string(title).c_str()));
}

void TerminalProgress::ShowPercent(std::string_view title, int percent, std::string_view extra) {
  percent = std::clamp(percent, 0, 100);
  const std::string line = sys::FormatText("%s: %3d%%%s", std::string(title).c_str(), percent,
                                           std::string(extra).c_str());
  if (outputs_.rewriting) {
    // The lineOpen_ test redraws an unchanged percentage after Problem has closed the line. While
    // the line is open, the byte counts in extra move on only when the percentage does.
    if (percent == shownPercent_ && lineOpen_) return;
    // Back to the line's start, the new text, and the rest of the old one cleared.
    outputs_.progress("\r" + line + "\x1b[K");
    lineOpen_ = true;
    shownPercent_ = percent;
    return;
  }
  const int tenth = percent / 10;
  // After 42 is shown, 47 is skipped (both in tenth 4) and 50 is printed. A percentage that falls
  // back is skipped too.
  if (shownPercent_ >= 0 && tenth <= shownPercent_ / 10) return;
  outputs_.progress(line + "\n");
  shownPercent_ = percent;
}

void TerminalProgress::OnDownloadProgress(std::int64_t total, std::int64_t received) {
  if (stage_ != Stage::kNone && stage_ != Stage::kDownload) return;  // a late value of a finished transfer
  EnterStage(Stage::kDownload, kDownloadTitle);
  if (total <= 0) {
    // No size announced: only a terminal shows the bytes so far.
    if (!outputs_.rewriting || received <= 0) return;
    // data() can serve as a %s argument only because the title is a string literal and so is
    // terminated.
    outputs_.progress(sys::FormatText("\r%s: %s\x1b[K", kDownloadTitle.data(), Megabytes(received).c_str()));
    lineOpen_ = true;
    return;
  }
  // Multiplied before dividing, since integer division first would give 0 until the end: 3,200,000
  // of 12,800,000 bytes gives 25. The cap keeps the value in range if more arrives than was
  // announced.
  const int percent = static_cast<int>(std::min<std::int64_t>(100, received * 100 / total));
  ShowPercent(kDownloadTitle, percent,
              sys::FormatText(" (%s of %s)", Megabytes(received).c_str(), Megabytes(total).c_str()));
}

void TerminalProgress::SetProgress(int percent) {
  if (stage_ == Stage::kEnded) return;
  // Values below 50 print nothing here; the download is shown by OnDownloadProgress. Within the
  // range, 72 becomes 2200 / 45 = 48, and 95 becomes 100.
  if (percent >= 50 && percent < 96) {
    EnterStage(Stage::kExtraction, kExtractionTitle);
    // 50..94 are the extraction's share of the job (install::ExtractionPercent): its own 0..100.
    ShowPercent(kExtractionTitle, (percent - 50) * 100 / 45, "");
  } else if (percent == 96) {
    EnterStage(Stage::kRegistered, "");
    outputs_.progress("Registered the uninstall entry and the install record\n");
  } else if (percent >= 97) {
    EnterStage(Stage::kLinked, "");
    outputs_.progress("Made the menu and desktop entries\n");
  }
}

void TerminalProgress::ShowFinishPage() {
  if (stage_ == Stage::kEnded) return;
  EndOpenLine();
  // Set before ended_ runs, so an outcome or progress reported from within the callback is
  // ignored. Together with the same guard in OnInstallFailed, this lets ended_ run at most once.
  stage_ = Stage::kEnded;
  outputs_.progress(sys::FormatText("Installed into %s\n", installDir_.c_str()));
  if (ended_) ended_(ExitCode::kInstalled);
}

void TerminalProgress::OnInstallFailed(const install::JobFailure& failure) {
  if (stage_ == Stage::kEnded) return;
  const ExitCode code = ExitCodeOf(failure);
  // A full disk, for example, reads "not enough disk space", then the failure's own code in
  // brackets, then exit code 14. The detail and the log's location follow only when they are not
  // empty.
  Problem(sys::FormatText("the installation failed: %s [%s] (exit code %d)", std::string(MeaningOf(code)).c_str(),
                          install::FailureCodeOf(failure).c_str(), ToInt(code)));
  if (!failure.detail.empty()) Problem(failure.detail);
  if (!logLocation_.empty()) Problem("the log for support: " + logLocation_);
  stage_ = Stage::kEnded;
  if (ended_) ended_(code);
}

}  // namespace app
