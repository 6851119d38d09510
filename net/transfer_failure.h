#pragma once

#include "product/failure_cause.h"

namespace net {

// The cause of a transfer that libcurl ended with `curlCode` (a CURLcode) after the answer's
// `status` (0 when none came). A write error is the caller's to name: it knows the errno.
product::FailureCause CauseOfTransferError(int curlCode, long status);

}  // namespace net
