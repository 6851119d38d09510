#pragma once

#include <optional>
#include <string>
#include <utility>

#include "product/failure_cause.h"

namespace install {

// The step of the installation that ended it without installing. Every step ends the job the
// same way: the "error" statistics event, nothing registered, nothing launched, and the error
// notice.
enum class JobFailureCause {
  // The package did not arrive (every attempt failed, or the network library is missing).
  kPackageNotDelivered,
  // The package arrived but its publisher's signature is missing, malformed or does not match.
  kPackageNotTrusted,
  // The package arrived but is not a ZIP archive, or holds no entries.
  kPackageUnreadable,
  // An entry could not be put in place (corrupt data, write error, full disk, refused name).
  kEntryNotInstalled,
  // The install folder cannot be made or written.
  kInstallFolderUnusable,
  // The archive's uncompressed size is known to exceed the free space of the install folder.
  kNotEnoughSpace,
};

struct JobFailure {
  JobFailure() = default;
  JobFailure(JobFailureCause step, std::string text, std::optional<product::FailureCause> why = std::nullopt,
             long status = 0, int error = 0)
      : cause(step), detail(std::move(text)), reason(why), httpStatus(status), systemError(error) {}

  JobFailureCause cause = JobFailureCause::kPackageNotDelivered;
  // A line for the log and for diagnosis (a path, a library name, an entry); never shown alone.
  std::string detail;
  // What went wrong, as the user is told it and support looks it up; unset: what the step's
  // failure usually means (FailureReasonOf).
  std::optional<product::FailureCause> reason;
  // The HTTP status of a server's error answer; 0 when none.
  long httpStatus = 0;
  // The errno of the failed system call; 0 when none.
  int systemError = 0;
};

// The failure's cause: its reason, else the usual cause of its step.
product::FailureCause FailureReasonOf(const JobFailure& failure);

// The failure's short code for the user, the log and support ("D-404", "W-FULL"...).
std::string FailureCodeOf(const JobFailure& failure);

// The failure's outcome class (what the unattended run's exit code follows).
product::FailureClass FailureClassOf(const JobFailure& failure);

}  // namespace install
