#include "product/failure_cause.h"

#include <cerrno>

namespace product {

std::string FailureCode(FailureCause cause, long httpStatus) {
  switch (cause) {
    case FailureCause::kNetworkUnreachable: return "D-NET";
    case FailureCause::kServerError: return httpStatus > 0 ? "D-" + std::to_string(httpStatus) : "D-HTTP";
    case FailureCause::kCertificateNotTrusted: return "D-TLS";
    case FailureCause::kNetworkLibraryMissing: return "L-CURL";
    case FailureCause::kCryptoLibraryMissing: return "L-SSL";
    case FailureCause::kSignatureMismatch: return "S-SIG";
    case FailureCause::kDiskFull: return "W-FULL";
    case FailureCause::kFolderNotWritable: return "W-DIR";
    case FailureCause::kWriteFailed: return "W-IO";
    case FailureCause::kPackageDamaged: return "P-ZIP";
    case FailureCause::kCancelled: return "X-STOP";
  }
  return "X-UNKNOWN";
}

FailureClass ClassOf(FailureCause cause) {
  switch (cause) {
    case FailureCause::kNetworkUnreachable:
    case FailureCause::kServerError:
    case FailureCause::kCertificateNotTrusted:
    case FailureCause::kNetworkLibraryMissing:
      return FailureClass::kNotDelivered;
    case FailureCause::kCryptoLibraryMissing:
    case FailureCause::kSignatureMismatch:
      return FailureClass::kNotTrusted;
    case FailureCause::kPackageDamaged:
      return FailureClass::kDamaged;
    case FailureCause::kDiskFull:
      return FailureClass::kNoSpace;
    case FailureCause::kFolderNotWritable:
    case FailureCause::kWriteFailed:
      return FailureClass::kNotWritten;
    case FailureCause::kCancelled:
      return FailureClass::kCancelled;
  }
  return FailureClass::kNotDelivered;
}

bool IsRetried(FailureCause cause, long httpStatus) {
  switch (cause) {
    case FailureCause::kNetworkUnreachable:
    // The first attempt's resolver may have named another server; the retries ask public ones.
    case FailureCause::kCertificateNotTrusted:
    case FailureCause::kPackageDamaged:
      return true;
    case FailureCause::kServerError:
      return httpStatus >= 500 && httpStatus <= 599;
    case FailureCause::kNetworkLibraryMissing:
    case FailureCause::kCryptoLibraryMissing:
    case FailureCause::kSignatureMismatch:
    case FailureCause::kDiskFull:
    case FailureCause::kFolderNotWritable:
    case FailureCause::kWriteFailed:
    case FailureCause::kCancelled:
      return false;
  }
  return false;
}

FailureCause CauseOfWriteError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FailureCause::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case EEXIST:
    case EISDIR:
    case ENOENT:
      return FailureCause::kFolderNotWritable;
    default:
      return FailureCause::kWriteFailed;
  }
}

}  // namespace product
