#pragma once

#include <string>

namespace install {

// Why an installation ended without installing. Every cause ends the job the same way: the
// "error" statistics event, nothing registered, nothing launched, and the error notice.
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
  JobFailureCause cause = JobFailureCause::kPackageNotDelivered;
  // A line for the log and for diagnosis (a path, a library name, an entry); never shown alone.
  std::string detail;
};

}  // namespace install
