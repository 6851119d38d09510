#pragma once

#include <string>
#include <string_view>

namespace product {

// Why an installation could not be completed, as the user is told it and as the support staff
// look it up by its code. Every layer that meets a failure names it with one of these; the
// window says what it means and what to do, the log and the unattended run print its code.
enum class FailureCause {
  kNetworkUnreachable,     // D-NET:  name lookup, connection, proxy, time-out, a broken transfer
  kServerError,            // D-<status> ("D-404"), D-HTTP when no status came
  kCertificateNotTrusted,  // D-TLS:  the server's certificate failed verification
  kNetworkLibraryMissing,  // L-CURL: no libcurl on the desktop
  kCryptoLibraryMissing,   // L-SSL:  no libcrypto, so no signature can be checked
  kSignatureMismatch,      // S-SIG:  the publisher's signature is missing or does not match
  kDiskFull,               // W-FULL: no space left (or the package is known not to fit)
  kFolderNotWritable,      // W-DIR:  a folder cannot be made or written (permissions, read-only)
  kWriteFailed,            // W-IO:   another error while writing a file
  kPackageDamaged,         // P-ZIP:  the package is not a readable archive, or an entry is corrupt
  kCancelled,              // X-STOP: the user ended the installer while it ran
};

// The outcome classes the causes fall into (the unattended run's exit codes follow them).
enum class FailureClass {
  kNotDelivered,  // the package did not arrive
  kNotTrusted,    // the package arrived but cannot be shown to be the publisher's
  kDamaged,       // the package arrived but cannot be read
  kNotWritten,    // the files could not be put in place
  kNoSpace,       // the disk is full
  kCancelled,     // the user ended the run
};

// The short code of `cause`: "D-NET", "D-TLS", "L-CURL"... A server error carries its status
// ("D-404", "D-503"; "D-HTTP" for status 0).
std::string FailureCode(FailureCause cause, long httpStatus = 0);

FailureClass ClassOf(FailureCause cause);

// Whether another download attempt can mend an attempt that failed for `cause`: the network's
// passing troubles (connection, name lookup, time-out, a 5xx answer) and what a wrong answer of
// the local resolver looks like (a certificate for another host, a short error page). Everything
// else (a missing library, a folder that cannot be written, a full disk, a 4xx answer, a cancel)
// ends the download at once. This is the one place that says which failures are retried.
bool IsRetried(FailureCause cause, long httpStatus = 0);

// The cause of a failed write of a file, from its errno: a full disk or quota, a folder that may
// not be written, or another I/O error.
FailureCause CauseOfWriteError(int error);

}  // namespace product
