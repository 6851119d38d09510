#include "install/job/install_job.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "install/job/made_folders.h"
#include "sys/log/run_log.h"

namespace install {

int ExtractionPercent(int index, int count) {
  // Avoids dividing by zero. Otherwise, with 4 entries, index 0 gives 50 and index 3 gives 50 + 45
  // * 0.75 = 83.75, cut to 83; index stays below count, so 95 is not reached.
  if (count <= 0) return 50;
  const double fraction = static_cast<double>(index) / static_cast<double>(count);
  return static_cast<int>(std::trunc(50.0 + 45.0 * fraction));
}

InstallJob::InstallJob(const product::InstallerProfile& profile, product::InstallContextPtr context, WindowNotifier notifier,
                       JobSteps steps)
    : profile_(profile), context_(std::move(context)), notifier_(std::move(notifier)), steps_(std::move(steps)) {}

void InstallJob::ReportProgress(int percent) const { notifier_.SetProgress(percent); }

void InstallJob::Fail(const JobFailure& failure, bool reportEvent) {
  const product::FailureCause reason = FailureReasonOf(failure);
  std::string line = "the installation failed: " + FailureCodeOf(failure);
  if (failure.systemError != 0) {
    line += ", errno " + std::to_string(failure.systemError) + " (" + std::strerror(failure.systemError) + ")";
  }
  sys::Log(line + ": " + failure.detail);
  // A first installation that failed leaves no folder it made behind; extraction has already
  // removed what it staged.
  RemoveEmptyFolders(madeFolders_);
  if (steps_.noteInstallEnded) steps_.noteInstallEnded(context_->installDir());
  // The window hears first: the "error" event waits for its endpoint, the user does not.
  notifier_.OnInstallFailed(failure);
  // The user has left: no "error" event follows their "iclose".
  if (reason != product::FailureCause::kCancelled && reportEvent && steps_.reportFailed) steps_.reportFailed(*context_);
}

namespace {

// A free space this small when a file could not be written means the disk is full.
constexpr std::uint64_t kNearlyFull = 1024 * 1024;

// Why an entry's file could not be written, as the install folder shows it now: no space left,
// no right to write, or another fault of the file system.
product::FailureCause CauseOfEntryWriteFailure(const std::string& installDir) {
  struct statvfs fs {};
  if (!installDir.empty() && ::statvfs(installDir.c_str(), &fs) == 0 &&
      static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < kNearlyFull) {
    return product::FailureCause::kDiskFull;
  }
  if (!installDir.empty() && ::access(installDir.c_str(), W_OK) != 0) return product::FailureCause::kFolderNotWritable;
  return product::FailureCause::kWriteFailed;
}

}  // namespace

std::optional<JobFailure> ExtractionFailure(const ExtractionResult& result, const std::string& installDir) {
  switch (result.problem) {
    case ExtractionProblem::kNone:
      return std::nullopt;
    case ExtractionProblem::kPackageUnreadable:
      return JobFailure(JobFailureCause::kPackageUnreadable, result.detail, product::FailureCause::kPackageDamaged);
    case ExtractionProblem::kInstallFolderUnusable:
      return JobFailure(JobFailureCause::kInstallFolderUnusable, result.detail, product::FailureCause::kFolderNotWritable);
    case ExtractionProblem::kNotEnoughSpace:
      return JobFailure(JobFailureCause::kNotEnoughSpace, result.detail, product::FailureCause::kDiskFull);
    case ExtractionProblem::kEntryNotInstalled:
      break;
  }
  // The first entry that failed names the cause: the package's data, or the file system.
  product::FailureCause reason = product::FailureCause::kWriteFailed;
  if (!result.failedEntries.empty()) {
    switch (result.failedEntries.front().result) {
      case zip::ZipResult::kCannotOpen:
      case zip::ZipResult::kWriteFailed:
        reason = CauseOfEntryWriteFailure(installDir);
        break;
      case zip::ZipResult::kOk:  // a name refused: the package holds what may not be installed
      default:
        reason = product::FailureCause::kPackageDamaged;
        break;
    }
  } else {
    reason = CauseOfEntryWriteFailure(installDir);  // the final flush
  }
  return JobFailure(JobFailureCause::kEntryNotInstalled, result.detail, reason);
}

void InstallJob::Run() {
  if (!context_) return;
  const product::InstallContext& context = *context_;
  const std::string& installDir = context.installDir();

  sys::Log("installing into " + installDir);
  madeFolders_ = MissingFolders(installDir);
  if (steps_.noteInstallStarted) {
    steps_.noteInstallStarted(installDir, madeFolders_.empty() ? std::filesystem::path() : madeFolders_.back());
  }
  if (steps_.prepareInstallFolder) {
    if (std::optional<JobFailure> unusable = steps_.prepareInstallFolder(installDir)) {
      Fail(*unusable, true);
      return;
    }
  }
  // The user may have left while the job waited for the worker.
  const auto stopped = [&context, this] {
    if (!context.stopToken().stop_requested()) return false;
    Fail(JobFailure(JobFailureCause::kPackageNotDelivered, "the user ended the installer",
                    product::FailureCause::kCancelled),
         false);
    return true;
  };
  if (stopped()) return;

  // The transfer's progress goes to the window as it comes (the window smooths it). It never stops
  // the transfer: the context's stop does (the download step takes it).
  const net::HttpClient::ProgressFunction downloadProgress = [notifier = notifier_](
                                                                 std::int64_t total, std::int64_t received, double) {
    notifier.OnDownloadProgress(total, received);
    return true;
  };
  std::optional<JobFailure> notDelivered =
      steps_.downloadPackage ? steps_.downloadPackage(context, downloadProgress)
                             : JobFailure(JobFailureCause::kPackageNotDelivered, "no download step");
  if (notDelivered) {
    Fail(*notDelivered, true);
    return;
  }
  if (steps_.verifyPackage) {
    if (std::optional<JobFailure> refused = steps_.verifyPackage(context, steps_.packageFile)) {
      std::error_code ignored;
      std::filesystem::remove(steps_.packageFile, ignored);
      Fail(*refused, true);
      return;
    }
    sys::Log("the package's signature is the publisher's");
  }
  if (stopped()) {
    std::error_code ignored;
    std::filesystem::remove(steps_.packageFile, ignored);
    return;
  }

  ExtractionResult extracted;
  if (steps_.extractPackage) {
    // A value the window shows already is not posted again: a package of thousands of small files
    // would otherwise wake the UI thread for each one.
    int shown = -1;
    extracted = steps_.extractPackage(context, steps_.packageFile, installDir, [this, &shown](int index, int count) {
      const int percent = ExtractionPercent(index, count);
      if (percent != shown) ReportProgress(percent);
      shown = percent;
    });
  }
  if (!steps_.packageFile.empty()) {
    std::error_code ignored;
    std::filesystem::remove(steps_.packageFile, ignored);
  }
  // Nothing may register, link or launch a product whose files are not all in place.
  if (std::optional<JobFailure> failure = ExtractionFailure(extracted, installDir)) {
    Fail(*failure, true);
    return;
  }
  sys::Log("the package's files are in " + installDir);

  // The registration, only now that the commit is whole and on disk; a kill before it ends is
  // completed by the next start from the commit's journal, which goes once it is done.
  // The uninstall entry, the install record and the record of the installed files are files of
  // their own, each waiting for its own flush: they are written side by side.
  std::vector<std::thread> beside;
  const auto writeBeside = [&beside](const std::function<void()>& step) {
    try {
      beside.emplace_back(step);
    } catch (const std::system_error&) {
      step();  // no thread: the same work here
    }
  };
  if (steps_.recordInstalledFiles) writeBeside([this, &context] { steps_.recordInstalledFiles(context); });
  if (steps_.writeInstallRecord) writeBeside([this, &context] { steps_.writeInstallRecord(context); });
  if (steps_.registerUninstall) steps_.registerUninstall(context);
  for (std::thread& step : beside) step.join();
  ReportProgress(96);

  if (steps_.createShortcuts) steps_.createShortcuts(context);
  if (steps_.retireCommit) steps_.retireCommit(installDir);
  if (steps_.noteInstallEnded) steps_.noteInstallEnded(installDir);
  if (steps_.postInstall) steps_.postInstall(context);
  sys::Log("the post-install actions are done");
  ReportProgress(97);

  if (steps_.launchAsDesktopUser) {
    const std::string program = product::MainProgramPath(profile_, installDir, context.osBits());
    const bool started = steps_.launchAsDesktopUser(program, installDir);
    sys::Log((started ? "started " : "could not start ") + program);
  }
  sys::Log("installed");
  notifier_.ShowFinishPage();
  if (steps_.reportSucceeded) steps_.reportSucceeded(context);
  context_->MarkInstallFinished();
}

}  // namespace install
