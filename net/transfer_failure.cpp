#include "net/transfer_failure.h"

#include <curl/curl.h>

#include "net/curl_library.h"

namespace net {

product::FailureCause CauseOfTransferError(int curlCode, long status) {
  using product::FailureCause;
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
      // A whole answer that is not a success (FAILONERROR catches 400 and above).
      return FailureCause::kServerError;
    case CURLE_HTTP_RETURNED_ERROR:
      return FailureCause::kServerError;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return FailureCause::kCertificateNotTrusted;
    case CURLE_ABORTED_BY_CALLBACK:
      // The caller's progress function refused the answer (a "signature" too large to be one);
      // a stop is the caller's to tell.
      return FailureCause::kPackageDamaged;
    case CURLE_FAILED_INIT:
      return LoadCurl() ? FailureCause::kNetworkUnreachable : FailureCause::kNetworkLibraryMissing;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The server's answers lead nowhere a retry would change.
      return status > 0 ? FailureCause::kServerError : FailureCause::kNetworkUnreachable;
    default:
      // Name lookup, connection, proxy, time-out, a broken or cut transfer, a handshake.
      return FailureCause::kNetworkUnreachable;
  }
}

}  // namespace net
