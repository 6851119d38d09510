#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "product/install_context.h"
#include "product/installer_profile.h"
#include "install/job/job_notifications.h"
#include "install/job/job_steps.h"

namespace install {

// trunc(50 + 45 * (index / count)) in double precision: the percentage shown after extracting
// entry `index` (zero-based) of `count`; always 50..94.
int ExtractionPercent(int index, int count);

// The job's failure for an extraction into `installDir` that did not install the package, with its
// cause (a damaged package, a full disk, a folder that may not be written...); nothing when it did.
std::optional<JobFailure> ExtractionFailure(const ExtractionResult& result, const std::string& installDir = {});

// The background installation: download, extraction, the record of the installed files,
// uninstall entry, install record, shortcuts, post-install actions, starting the product, the finish page, the "succeed" event and, last,
// installFinished. Runs on the worker thread and reaches the window only through `notifier`.
//
// It has one outcome, installed or failed, and the install folder holds one version: the new one
// whole, or after a failure exactly what it held before (a folder the job made is removed again
// while nothing else is in it). It fails, and ends at once, when:
//   - the install folder cannot be made or written (its first step, before any download);
//   - the package is not delivered;
//   - the delivered package is refused by verifyPackage;
//   - extraction does not install the package (ExtractionProblem says which cases and why);
//   - the context's stop was asked for (the user left) before the download ended, or before the
//     extraction began: the failure's cause is then kCancelled and no "error" event is sent.
// A failed job has the window hear OnInstallFailed, then sends the "error" event (node "error",
// fathernode "install") once (not when the user stopped it); nothing is registered, recorded, linked, run or launched, the finish page
// is never shown and installFinished stays false. Every step after extraction is best effort:
// the files are in place, and a missing link or record does not make them less installed. The
// registration (uninstall entry, record, links) follows the commit; until it is done the
// commit's journal holds what it needs, so that the next start completes it after a kill.
//
// The window posts it with its context (which the job holds as long as it runs) and the route
// to itself, made from its weak pointer:
//   auto job = std::make_shared<install::InstallJob>(product::CompiledProfile(), context,
//       install::WindowNotifier(weakFactory_.GetWeakPtr()), install::DefaultJobSteps(product::CompiledProfile()));
//   threads::PostTask(threads::kMiscThreadId, [job] { job->Run(); });
class InstallJob {
 public:
  InstallJob(const product::InstallerProfile& profile, product::InstallContextPtr context, WindowNotifier notifier,
             JobSteps steps);

  // Runs the whole sequence on the calling thread; returns when it has ended.
  void Run();

  // Posts SetProgress(percent) to the window and returns at once.
  void ReportProgress(int percent) const;

 private:
  // Ends the job without installing: the window's notice, then the "error" event (none for a
  // job the user stopped). Nothing after the failing step runs.
  void Fail(const JobFailure& failure, bool reportEvent);

  // The folders the job is about to make for the install folder (MissingFolders), which a failure
  // takes back.
  std::vector<std::filesystem::path> madeFolders_;
  product::InstallerProfile profile_;
  product::InstallContextPtr context_;
  WindowNotifier notifier_;
  JobSteps steps_;
};

}  // namespace install
