#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/installer_profile.h"
#include "net/curl_handle.h"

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
};

TransferSettings TransferSettingsOf(const app::InstallerProfile& profile);

// The installer's only way onto the network: a short GET into memory (statistics) and the download
// of one URL into a file (the package). Every call blocks until its transfer ends; nothing is
// retried here. Certificates are always verified, against caBundlePath when it is set.
//
// A client belongs to one task on one thread; InitLibCurl and Get are serialised by the client's
// own lock all the same.
class HttpClient {
 public:
  // Called during a download with the expected total (0 while unknown), the bytes received so far
  // and the current speed. Returning false aborts the download.
  using ProgressFunction = std::function<bool(std::int64_t total, std::int64_t received, double bytesPerSecond)>;

  explicit HttpClient(const app::InstallerProfile& profile);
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
  std::int32_t Get(std::string_view url, std::string& response);

  // Downloads `url` into `target`, creating its folders. True only when the transfer completed and
  // the final status is 200-399; otherwise no file is left at `target`. An empty `dnsServer` leaves
  // name resolution to the system; libcurl builds without c-ares ignore it.
  bool DownloadFile(const ProgressFunction& progress, std::string_view url, std::string_view dnsServer,
                    const std::filesystem::path& target);

  // Creates `folder` and the missing folders above it (mode 0700: the only folders made here hold
  // a download that will be run). True when `folder` is a folder afterwards.
  static bool CreateDirectories(const std::filesystem::path& folder);

 private:
  bool PerformRequest(const std::string& url);

  static std::size_t BodySink(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t HeaderSink(char* data, std::size_t size, std::size_t count, void* self);

  TransferSettings settings_;
  std::string headerText_;
  std::string bodyText_;
  CurlHandle handle_;
  std::string lastError_;
  char errorBuffer_[256] = {};  // CURL_ERROR_SIZE
  std::mutex lock_;
};

}  // namespace net
