#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <span>
#include <string>
#include <string_view>

#include "product/failure_cause.h"
#include "product/installer_profile.h"
#include "net/curl_handle.h"
#include "net/download_tap.h"

namespace net {

// libcurl's process-wide set-up: loads libcurl and runs curl_global_init (see curl_library.h).
// The first transfer does it by itself, on whichever thread makes it, and threads that get there
// at the same moment wait for it, so nothing needs to call this first; calling it only does the
// work sooner. Safe from any thread; later calls return the first call's result.
bool InitHttpGlobally();

// The deployment settings a transfer needs.
struct TransferSettings {
  std::string caBundlePath;         // PEM trust store; empty means the system's store
  long connectTimeoutSeconds = 30;  // bound on the connect phase
  long lowSpeedTimeSeconds = 60;    // a download that receives nothing this long fails
  long requestTimeoutSeconds = 30;  // whole-request limit of Get (downloads have none)
  std::chrono::milliseconds dnsLookupTimeout{5000};    // a lookup through a named DNS server
  std::chrono::milliseconds proxyLookupTimeout{5000};  // asking the desktop for a URL's proxy
};

// What identifies one version of a server's file, so that a later request can ask for the rest of
// that very version: its ETag (a weak one does not count) and its Last-Modified time.
struct ResponseValidator {
  std::string etag;
  std::string lastModified;

  // True when a range of this version can be asked for (If-Range) and recognised.
  bool usable() const;
  // The If-Range value: the ETag when there is a strong one, else the time.
  std::string ifRange() const;
  // True when `answer` names the same version.
  bool matches(const ResponseValidator& answer) const;
};

// One attempt of a download.
struct DownloadRequest {
  std::string url;
  // "a.b.c.d" or "a.b.c.d:port": the URL's host is looked up through this DNS server and the
  // transfer is pinned to its answer; empty leaves the lookup to the system.
  std::string dnsServer;
  // Bytes of an earlier answer already in the file; the rest is asked for when `validator` is
  // usable, and the file is started over when the server does not send exactly that rest.
  std::uint64_t resumeFrom = 0;
  ResponseValidator validator;
  // Sees the bytes as they are written; none when unset.
  DownloadTap* tap = nullptr;
  // Leaves the connection open, when the transfer completes, for the client's next download
  // (Download).
  bool keepConnection = false;
  // Ends the attempt (the lookup through dnsServer, the transfer) soon after a stop is asked for;
  // it then fails with kCancelled and leaves the file as a broken transfer does.
  std::stop_token stop{};
};

struct DownloadResult {
  bool complete = false;      // the whole answer arrived, final status 200-399, the file is written
  bool resumed = false;       // the answer continued the bytes already in the file
  bool resumable = false;     // not complete, and the file holds the start of `validator`'s version
  std::uint64_t fileSize = 0;
  ResponseValidator validator;
  long status = 0;            // the final HTTP status; 0 when none arrived
  std::string error;          // why it is not complete
  // What went wrong, when it is not complete (see product::IsRetried for what a retry can mend).
  std::optional<product::FailureCause> cause;
  int systemError = 0;        // the errno of a failed write of the file; 0 when none
};

// One range of a file, asked for with a range request.
struct RangeRequest {
  std::string url;
  std::uint64_t first = 0;  // the first byte wanted
  std::uint64_t last = 0;   // the last byte wanted (inclusive)
  // The size of the whole file: the answer must name it (a file of another size is another file).
  std::uint64_t fileSize = 0;
};

enum class RangeOutcome {
  kComplete,      // 206 with exactly the bytes asked for, all of them delivered
  kRangeIgnored,  // the server answered 200 with the whole file: it does not serve ranges
  kWrongRange,    // 206 with other bytes, or of a file of another size
  kStopped,       // the receiver stopped the transfer
  kFailed,        // no usable answer (a transfer error, an error status)
};

struct RangeResult {
  RangeOutcome outcome = RangeOutcome::kFailed;
  long status = 0;
  std::string error;  // why it is not complete
};

TransferSettings TransferSettingsOf(const product::InstallerProfile& profile);

// The installer's only way onto the network: a short GET into memory (statistics) and the download
// of one URL into a file (the package). Every call blocks until its transfer ends; nothing is
// retried here. Certificates are always verified, against caBundlePath when it is set. A proxy
// variable (https_proxy, all_proxy...) is followed as libcurl does; without one, the desktop's
// proxy settings are asked for each URL. Each request's URL and outcome (status, libcurl's error,
// the proxy and DNS server used, the bytes) go to the run log, and libcurl's trace with them while
// a run log is set (never to stderr).
//
// A client belongs to one task on one thread; InitLibCurl and Get are serialised by the client's
// own lock all the same.
class HttpClient {
 public:
  // Called during a download with the expected total (0 while unknown), the bytes received so far
  // and the current speed. Returning false aborts the download.
  using ProgressFunction = std::function<bool(std::int64_t total, std::int64_t received, double bytesPerSecond)>;

  explicit HttpClient(const product::InstallerProfile& profile);
  explicit HttpClient(TransferSettings settings);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  // Makes the reusable handle that Get needs. False when libcurl cannot make one.
  bool InitLibCurl();

  // GET of `url` ("http://" is put in front when the URL names no scheme). Returns the HTTP status
  // (an error status is a successful request: `response` then holds the error page), the status
  // libcurl recorded before a transfer error (0 when no answer came; `response` holds libcurl's
  // message), 48 with "InitLibCurl is not invoked" without InitLibCurl, or 0 with `response`
  // untouched for an empty URL.
  // `sent` (may be empty) runs once the request has gone out (its header is written), or, when
  // it never does, before Get returns; on the calling thread, once.
  std::int32_t Get(std::string_view url, std::string& response, const std::function<void()>& sent = {});

  // Downloads `url` into `target`, creating its folders. True only when the transfer completed and
  // the final status is 200-399; otherwise no file is left at `target`.
  // An empty `dnsServer` leaves name resolution to the system; otherwise the host is looked up
  // through that server (see DownloadRequest), and the download fails when it gives no address.
  bool DownloadFile(const ProgressFunction& progress, std::string_view url, std::string_view dnsServer,
                    const std::filesystem::path& target);

  // One attempt of a download into `file` (its folders are created): continues the file when the
  // request says so and the server agrees, otherwise writes it from byte 0. A failed attempt
  // leaves the file for the caller to resume or delete. Progress counts the whole file.
  // A connection the previous download kept open (DownloadRequest::keepConnection) is reused when
  // this one names the same DNS server (a retry through another server never does), and closed
  // otherwise.
  DownloadResult Download(const ProgressFunction& progress, const DownloadRequest& request,
                          const std::filesystem::path& file);

  // Receives the bytes of a range in order; returning false stops the transfer.
  using RangeReceiver = std::function<bool(std::span<const std::uint8_t> bytes)>;

  // Fetches one range of a file into `receiver`, on the connection the previous transfer kept
  // open when it named no DNS server (the signature's, the last range's), and keeps this one's
  // open for the next. Only an answer of exactly the asked bytes reaches the receiver: a server
  // that ignores the range is told apart (kRangeIgnored) before a byte of its whole file is
  // taken, and the transfer is then ended at once.
  RangeResult FetchRange(const RangeRequest& request, const RangeReceiver& receiver);

  // Creates `folder` and the missing folders above it (mode 0700: the only folders made here hold
  // a download that will be run). True when `folder` is a folder afterwards.
  static bool CreateDirectories(const std::filesystem::path& folder);

 private:
  bool PerformRequest(const std::string& url, const std::function<void()>& sent);
  // The kept handle, reset, when it was kept for a request through `dnsServer` (its connection
  // and TLS session come with it); otherwise a new one. Empty when libcurl cannot make one.
  CurlHandle TakeHandle(const std::string& dnsServer);

  static std::size_t BodySink(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t HeaderSink(char* data, std::size_t size, std::size_t count, void* self);

  TransferSettings settings_;
  std::string headerText_;
  std::string bodyText_;
  CurlHandle handle_;
  // The handle of the last download when it completed and asked to keep its connection open,
  // and the DNS server that download named.
  CurlHandle keptHandle_;
  std::string keptDnsServer_;
  std::string lastError_;
  char errorBuffer_[256] = {};  // CURL_ERROR_SIZE
  std::mutex lock_;
};

}  // namespace net
