/*
 * Turns a job failure into the cause, code and class that others act on; code and class both start
 * from FailureReasonOf, so they rest on the same cause.
 */
#include "install/job/job_failure.h"

namespace install {

product::FailureCause FailureReasonOf(const JobFailure& failure) {
  // A known reason wins over the step: kInstallFolderUnusable with reason kDiskFull stays
  // kDiskFull instead of becoming kFolderNotWritable.
  if (failure.reason) return *failure.reason;
  switch (failure.cause) {
    case JobFailureCause::kPackageNotDelivered: return product::FailureCause::kNetworkUnreachable;
    case JobFailureCause::kPackageNotTrusted: return product::FailureCause::kSignatureMismatch;
    case JobFailureCause::kPackageUnreadable: return product::FailureCause::kPackageDamaged;
    case JobFailureCause::kEntryNotInstalled: return product::FailureCause::kWriteFailed;
    case JobFailureCause::kInstallFolderUnusable: return product::FailureCause::kFolderNotWritable;
    case JobFailureCause::kNotEnoughSpace: return product::FailureCause::kDiskFull;
  }
  // Reached only by a value outside the enumerators, since each of them has its case above.
  return product::FailureCause::kWriteFailed;
}

std::string FailureCodeOf(const JobFailure& failure) {
  return product::FailureCode(FailureReasonOf(failure), failure.httpStatus);
}

product::FailureClass FailureClassOf(const JobFailure& failure) { return product::ClassOf(FailureReasonOf(failure)); }

}  // namespace install
