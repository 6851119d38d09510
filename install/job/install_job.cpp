#include "install/job/install_job.h"

#include <cmath>
#include <system_error>
#include <utility>

#include "install/job/made_folders.h"

namespace install {

int ExtractionPercent(int index, int count) {
  if (count <= 0) return 50;
  const double fraction = static_cast<double>(index) / static_cast<double>(count);
  return static_cast<int>(std::trunc(50.0 + 45.0 * fraction));
}

InstallJob::InstallJob(const product::InstallerProfile& profile, product::InstallContextPtr context, WindowNotifier notifier,
                       JobSteps steps)
    : profile_(profile), context_(std::move(context)), notifier_(std::move(notifier)), steps_(std::move(steps)) {}

void InstallJob::ReportProgress(int percent) const { notifier_.SetProgress(percent); }

void InstallJob::Fail(const JobFailure& failure, bool reportEvent) {
  // A first installation that failed leaves no folder it made behind; extraction has already
  // removed what it staged.
  RemoveEmptyFolders(madeFolders_);
  if (steps_.noteInstallEnded) steps_.noteInstallEnded(context_->installDir());
  if (reportEvent && steps_.reportFailed) steps_.reportFailed(*context_);
  notifier_.OnInstallFailed(failure);
}

std::optional<JobFailure> ExtractionFailure(const ExtractionResult& result) {
  switch (result.problem) {
    case ExtractionProblem::kNone:
      return std::nullopt;
    case ExtractionProblem::kPackageUnreadable:
      return JobFailure{JobFailureCause::kPackageUnreadable, result.detail};
    case ExtractionProblem::kInstallFolderUnusable:
      return JobFailure{JobFailureCause::kInstallFolderUnusable, result.detail};
    case ExtractionProblem::kNotEnoughSpace:
      return JobFailure{JobFailureCause::kNotEnoughSpace, result.detail};
    case ExtractionProblem::kEntryNotInstalled:
      break;
  }
  return JobFailure{JobFailureCause::kEntryNotInstalled, result.detail};
}

void InstallJob::Run() {
  if (!context_) return;
  const product::InstallContext& context = *context_;
  const std::string& installDir = context.installDir();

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

  // The transfer's progress goes to the window as it comes (the window smooths it); the job never
  // asks the transfer to stop.
  const net::HttpClient::ProgressFunction downloadProgress = [notifier = notifier_](
                                                                 std::int64_t total, std::int64_t received, double) {
    notifier.OnDownloadProgress(total, received);
    return true;
  };
  if (!steps_.downloadPackage || !steps_.downloadPackage(context, downloadProgress)) {
    // The download has reported "error" itself.
    Fail({JobFailureCause::kPackageNotDelivered, "the package was not delivered"}, false);
    return;
  }
  if (steps_.verifyPackage) {
    if (std::optional<JobFailure> refused = steps_.verifyPackage(context, steps_.packageFile)) {
      std::error_code ignored;
      std::filesystem::remove(steps_.packageFile, ignored);
      Fail(*refused, true);
      return;
    }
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
  if (std::optional<JobFailure> failure = ExtractionFailure(extracted)) {
    Fail(*failure, true);
    return;
  }

  // The registration, only now that the commit is whole and on disk; a kill before it ends is
  // completed by the next start from the commit's journal, which goes once it is done.
  if (steps_.registerUninstall) steps_.registerUninstall(context);
  if (steps_.writeInstallRecord) steps_.writeInstallRecord(context);
  ReportProgress(96);

  if (steps_.createShortcuts) steps_.createShortcuts(context);
  if (steps_.retireCommit) steps_.retireCommit(installDir);
  if (steps_.noteInstallEnded) steps_.noteInstallEnded(installDir);
  if (steps_.postInstall) steps_.postInstall(context);
  ReportProgress(97);

  if (steps_.launchAsDesktopUser) {
    steps_.launchAsDesktopUser(product::MainProgramPath(profile_, installDir, context.osBits()), installDir);
  }
  notifier_.ShowFinishPage();
  if (steps_.reportSucceeded) steps_.reportSucceeded(context);
  context_->MarkInstallFinished();
}

}  // namespace install
