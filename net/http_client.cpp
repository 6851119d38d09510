#include "net/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/curl_library.h"
#include "net/request_url.h"
#include "platform/unique_fd.h"

namespace net {
namespace {

constexpr const char* kUserAgentLine =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/70.0.3538.25 Safari/537.36 Core/1.70.3878.400 QQBrowser/10.8.4518.400";

// This libcurl follows redirects without end by default; a server that redirects in a circle
// must not keep a transfer going forever (later libcurl versions stop at the same count).
constexpr long kMaxRedirects = 30;

static_assert(CURL_ERROR_SIZE == 256, "the client's error buffer is sized for libcurl's");

bool Append(CurlHeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;  // the old list is still intact and still owned
  (void)list.release();
  list.reset(grown);
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void SetTrustStore(CURL* handle, const TransferSettings& settings) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caBundlePath.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caBundlePath.c_str());
}

// Where a download's bytes go. A short write makes libcurl end the transfer with a write error.
struct FileSink {
  int fd = -1;

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self) {
    const int fd = static_cast<FileSink*>(self)->fd;
    const std::size_t total = size * count;
    std::size_t done = 0;
    while (done < total) {
      const ssize_t n = ::write(fd, data + done, total - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }
};

// Handed to libcurl as the progress callback's data for one download.
struct ProgressRelay {
  const HttpClient::ProgressFunction* function = nullptr;
  CURL* handle = nullptr;  // not owned: the download's own handle, for the current speed

  static int Relay(void* self, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    const auto* relay = static_cast<const ProgressRelay*>(self);
    if (relay->function == nullptr || !*relay->function) return 0;
    curl_off_t speed = 0;
    if (curl_easy_getinfo(relay->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) speed = 0;
    try {
      return (*relay->function)(total, received, static_cast<double>(speed)) ? 0 : 1;
    } catch (...) {
      return 1;  // an exception must not unwind through libcurl; it ends the download instead
    }
  }
};

}  // namespace

bool InitHttpGlobally() { return LoadCurl(); }

TransferSettings TransferSettingsOf(const app::InstallerProfile& profile) {
  TransferSettings settings;
  settings.caBundlePath = profile.caBundlePath;
  settings.connectTimeoutSeconds = profile.connectTimeoutSeconds;
  settings.lowSpeedTimeSeconds = profile.lowSpeedTimeSeconds;
  return settings;
}

HttpClient::HttpClient(const app::InstallerProfile& profile) : HttpClient(TransferSettingsOf(profile)) {}

HttpClient::HttpClient(TransferSettings settings) : settings_(std::move(settings)) {}

HttpClient::~HttpClient() = default;

bool HttpClient::InitLibCurl() {
  std::lock_guard guard(lock_);
  lastError_.clear();
  handle_.reset(curl_easy_init());
  if (!handle_) return false;
  CURL* h = handle_.get();
  SetTrustStore(h, settings_);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpClient::BodySink);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpClient::HeaderSink);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, settings_.requestTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings_.connectTimeoutSeconds);
  return true;
}

std::int32_t HttpClient::Get(std::string_view url, std::string& response) {
  std::lock_guard guard(lock_);
  if (url.empty()) return 0;
  const bool ok = PerformRequest(WithDefaultScheme(url));
  if (!handle_) {
    response = "InitLibCurl is not invoked";
    // What libcurl's response-code query answers for a missing handle.
    return CURLE_UNKNOWN_OPTION;
  }
  long code = 0;
  const CURLcode query = curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
  const auto result = static_cast<std::int32_t>(query == CURLE_OK ? code : static_cast<long>(query));
  if (ok) {
    response = bodyText_;
  } else {
    response = errorBuffer_[0] != '\0' ? std::string(errorBuffer_) : lastError_;
  }
  return result;
}

bool HttpClient::PerformRequest(const std::string& url) {
  headerText_.clear();
  bodyText_.clear();
  errorBuffer_[0] = '\0';
  if (!handle_) {
    lastError_ = curl_easy_strerror(CURLE_BAD_FUNCTION_ARGUMENT);
    return false;
  }

  CurlHeaderList headers;
  const std::optional<std::string> hostLine = HostLine(url);
  bool listComplete = Append(headers, "Accept: */*") && Append(headers, "Accept-Language: zh-CN") &&
                      Append(headers, kUserAgentLine) && (!hostLine || Append(headers, *hostLine)) &&
                      Append(headers, "Connection: Keep-Alive");
  if (!listComplete) {
    lastError_ = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return false;
  }

  CURL* h = handle_.get();
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  const CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) lastError_ = curl_easy_strerror(result);
  // The handle outlives this list; leave it no dangling pointer.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  return result == CURLE_OK;
}

std::size_t HttpClient::BodySink(char* data, std::size_t size, std::size_t count, void* self) {
  try {
    static_cast<HttpClient*>(self)->bodyText_.append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

std::size_t HttpClient::HeaderSink(char* data, std::size_t size, std::size_t count, void* self) {
  try {
    static_cast<HttpClient*>(self)->headerText_.append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

bool HttpClient::DownloadFile(const ProgressFunction& progress, std::string_view url, std::string_view dnsServer,
                              const std::filesystem::path& target) {
  ::unlink(target.c_str());  // a file that cannot be deleted is truncated below instead
  if (url.empty()) return false;

  const std::string targetText = target.string();
  if (const std::size_t slash = targetText.find_last_of('/'); slash != std::string::npos && slash > 0) {
    CreateDirectories(targetText.substr(0, slash));
  }

  // Truncate, never append: an old file that survived the delete must not end up in front of the
  // new body. Private while it is written; the package is code that will run.
  platform::UniqueFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!file.valid()) return false;

  CurlHandle handle(curl_easy_init());
  if (!handle) {
    ::unlink(target.c_str());
    return false;
  }
  CURL* h = handle.get();

  const std::string urlText(url);
  const std::string dnsText(dnsServer);
  FileSink sink{file.get()};
  ProgressRelay relay{&progress, h};

  curl_easy_setopt(h, CURLOPT_URL, urlText.c_str());
  SetTrustStore(h, settings_);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &FileSink::Write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // The package is code that will run: a redirect may not take it off verified TLS.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  if (!dnsText.empty()) {
    // Only c-ares builds of libcurl accept this; the others refuse it and resolve as usual.
    (void)curl_easy_setopt(h, CURLOPT_DNS_SERVERS, dnsText.c_str());
  }
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ProgressRelay::Relay);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &relay);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // No overall limit (a large package on a slow line may take long), but a server that stops
  // sending, or never answers the connect, must not hold the install job forever.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings_.connectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, settings_.lowSpeedTimeSeconds);

  const CURLcode result = curl_easy_perform(h);
  long code = 0;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) code = 0;
  handle.reset();
  const bool closed = ::close(file.release()) == 0;

  if (result == CURLE_OK && code >= 200 && code <= 399 && closed) return true;
  ::unlink(target.c_str());
  return false;
}

bool HttpClient::CreateDirectories(const std::filesystem::path& folder) {
  const std::string path = folder.string();
  if (IsFolder(path)) return true;
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return false;
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  if (!IsFolder(parent) && !CreateDirectories(parent)) return false;
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  // "a/b/" names the folder its parent step has just made.
  return errno == EEXIST && IsFolder(path);
}

}  // namespace net
