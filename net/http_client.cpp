#include "net/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "net/curl_library.h"
#include "net/request_proxy.h"
#include "net/dns_lookup.h"
#include "net/request_url.h"
#include "net/transfer_failure.h"
#include "platform/ascii_case.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"
#include "sys/log/run_log.h"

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

// What every file transfer (a whole download, a range of one) asks of libcurl: redirects only
// onto verified TLS (what arrives is code that will run), an answer of 400 or above as a failure,
// no signals, and no overall limit (a large package on a slow line may take long) but an end for
// a server that stops sending or never answers the connect.
void SetFileTransferLimits(CURL* handle, const TransferSettings& settings) {
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, settings.lowSpeedTimeSeconds);
}

void SetTrustStore(CURL* handle, const TransferSettings& settings) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caBundlePath.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caBundlePath.c_str());
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "bytes first-last/total" of a 206 answer ("*" for an unknown total).
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;
};

std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  if (!platform::StartsWithIgnoreAsciiCase(value, "bytes ")) return std::nullopt;
  value = Trimmed(value.substr(6));
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const std::optional<std::uint64_t> first = Number(value.substr(0, dash));
  const std::optional<std::uint64_t> last = Number(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, std::nullopt};
  const std::string_view total = value.substr(slash + 1);
  if (total != "*") {
    range.total = Number(total);
    if (!range.total || *range.total <= *last) return std::nullopt;
  }
  return range;
}

// Where a download's bytes go, and what the answer's headers say about them. The first body byte
// decides: an answer that continues the file exactly (206 from the requested byte, with the same
// version) is appended; any other answer replaces what the file held.
struct DownloadSink {
  enum class Decision { kUndecided, kAppend, kFresh, kRefused };

  int fd = -1;
  std::uint64_t resumeFrom = 0;  // 0: nothing to continue
  ResponseValidator expected;

  // The current answer (a redirect's headers are replaced by the next answer's).
  long status = 0;
  ResponseValidator answer;
  std::optional<ContentRange> range;

  Decision decision = Decision::kUndecided;
  bool ioFailed = false;
  int writeError = 0;  // the errno of the failed write, when ioFailed
  DownloadTap* tap = nullptr;

  bool ContinuesFile() const {
    return resumeFrom > 0 && status == 206 && range && range->first == resumeFrom && expected.matches(answer);
  }

  // Bytes of the file that come before this transfer's (what the progress adds). Until an answer
  // says otherwise, the bytes in hand count.
  std::uint64_t Offset() const {
    if (decision == Decision::kAppend) return resumeFrom;
    if (decision != Decision::kUndecided) return 0;
    if (status == 206) return ContinuesFile() ? resumeFrom : 0;
    return status >= 200 && status <= 299 ? 0 : resumeFrom;
  }

  bool Decide() {
    if (status == 206 && !ContinuesFile()) {
      // Some other part, or of another version: nothing of it fits the file.
      decision = Decision::kRefused;
      return false;
    }
    decision = ContinuesFile() ? Decision::kAppend : Decision::kFresh;
    const off_t kept = decision == Decision::kAppend ? static_cast<off_t>(resumeFrom) : 0;
    // Cut only what lies beyond the kept bytes: ext4 writes a file out when it is closed after a
    // truncation to zero, which for a fresh download is the whole package, in this thread.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (st.st_size != kept && ::ftruncate(fd, kept) != 0) return false;
    if (::lseek(fd, kept, SEEK_SET) != kept) return false;
    if (tap != nullptr) tap->Begin(fd, static_cast<std::uint64_t>(kept));
    return true;
  }

  void Failed(int error) {
    ioFailed = true;
    writeError = error != 0 ? error : EIO;
  }

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto* sink = static_cast<DownloadSink*>(self);
    const std::size_t total = size * count;
    if (sink->decision == Decision::kUndecided && !sink->Decide()) {
      if (sink->decision != Decision::kRefused) sink->Failed(errno);
      return 0;  // libcurl ends the transfer with a write error
    }
    if (!platform::WriteAll(sink->fd, data, total)) {
      sink->Failed(errno);
      return 0;
    }
    if (sink->tap != nullptr) sink->tap->Take(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), total));
    return total;
  }

  static std::size_t Header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* sink = static_cast<DownloadSink*>(self);
    const std::string_view line = Trimmed(std::string_view(data, size * count));
    if (line.starts_with("HTTP/")) {
      sink->status = 0;
      sink->answer = {};
      sink->range.reset();
      const std::size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        const std::string_view rest = line.substr(space + 1);
        sink->status = static_cast<long>(Number(rest.substr(0, rest.find(' '))).value_or(0));
      }
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      const std::string_view name = line.substr(0, colon);
      const std::string_view value = Trimmed(line.substr(colon + 1));
      const auto is = [&](std::string_view wanted) { return name.size() == wanted.size() && platform::StartsWithIgnoreAsciiCase(name, wanted); };
      if (is("etag")) sink->answer.etag = std::string(value);
      else if (is("last-modified")) sink->answer.lastModified = std::string(value);
      else if (is("content-range")) sink->range = ParseContentRange(value);
    }
    return size * count;
  }
};

// The bytes of one range request: the answer's headers are read as a download's are, and the
// first body byte decides whether they are the bytes asked for.
struct RangeSink {
  DownloadSink headers;  // only its header state is used
  const RangeRequest* request = nullptr;
  const HttpClient::RangeReceiver* receiver = nullptr;
  RangeOutcome refusal = RangeOutcome::kComplete;  // why the body was refused, if it was
  bool decided = false;
  std::uint64_t delivered = 0;

  bool AnswerFits() const {
    const std::optional<ContentRange>& range = headers.range;
    return headers.status == 206 && range && range->first == request->first && range->last == request->last &&
           range->total && *range->total == request->fileSize;
  }

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto* sink = static_cast<RangeSink*>(self);
    const std::size_t total = size * count;
    if (!sink->decided) {
      sink->decided = true;
      if (sink->headers.status == 200) sink->refusal = RangeOutcome::kRangeIgnored;
      else if (!sink->AnswerFits()) sink->refusal = RangeOutcome::kWrongRange;
      if (sink->refusal != RangeOutcome::kComplete) return 0;
    }
    if (sink->refusal != RangeOutcome::kComplete) return 0;
    const std::uint64_t wanted = sink->request->last - sink->request->first + 1;
    if (total > wanted - sink->delivered) {
      sink->refusal = RangeOutcome::kWrongRange;
      return 0;
    }
    sink->delivered += total;
    try {
      if (!(*sink->receiver)(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), total))) {
        sink->refusal = RangeOutcome::kStopped;
        return 0;
      }
    } catch (...) {
      sink->refusal = RangeOutcome::kStopped;  // an exception must not unwind through libcurl
      return 0;
    }
    return total;
  }
};

// Handed to libcurl as the progress callback's data for one download.
struct ProgressRelay {
  const HttpClient::ProgressFunction* function = nullptr;
  CURL* handle = nullptr;  // not owned: the download's own handle, for the current speed
  const DownloadSink* sink = nullptr;
  std::stop_token stop;

  // libcurl calls it many times a second while bytes flow, and about once a second while it waits
  // (for a name, a connection, the next byte): a stop ends the transfer within about a second.
  static int Relay(void* self, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    const auto* relay = static_cast<const ProgressRelay*>(self);
    if (relay->stop.stop_requested()) return 1;
    if (relay->function == nullptr || !*relay->function) return 0;
    curl_off_t speed = 0;
    if (curl_easy_getinfo(relay->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) speed = 0;
    // A continued download counts the bytes it already had.
    const auto offset = static_cast<curl_off_t>(relay->sink != nullptr ? relay->sink->Offset() : 0);
    try {
      return (*relay->function)(total > 0 ? total + offset : total, received + offset, static_cast<double>(speed))
                 ? 0
                 : 1;
    } catch (...) {
      return 1;  // an exception must not unwind through libcurl; it ends the download instead
    }
  }
};

// libcurl's trace of one request, line by line, into the run log (its own default is stderr,
// which a desktop user never sees); and the moment the request's header has gone out.
struct TraceRelay {
  const std::function<void()>* sent = nullptr;
  bool sentCalled = false;

  void Sent() {
    if (sentCalled) return;
    sentCalled = true;
    if (sent == nullptr || !*sent) return;
    try {
      (*sent)();
    } catch (...) {
      // The caller's notice must not unwind through libcurl.
    }
  }

  static int Trace(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
    auto* relay = static_cast<TraceRelay*>(self);
    if (type == CURLINFO_HEADER_OUT) relay->Sent();
    const char* mark = type == CURLINFO_TEXT ? "* " : type == CURLINFO_HEADER_IN ? "< " : type == CURLINFO_HEADER_OUT ? "> " : nullptr;
    if (mark == nullptr || !sys::RunLogActive()) return 0;
    try {
      std::string_view text(data, size);
      while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        if (!line.empty()) sys::Log(std::string("curl ") + mark + std::string(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
      }
    } catch (...) {
      // A line that cannot be built is lost; the transfer goes on.
    }
    return 0;
  }
};

void SetTrace(CURL* handle, TraceRelay* relay) {
  curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &TraceRelay::Trace);
  curl_easy_setopt(handle, CURLOPT_DEBUGDATA, static_cast<void*>(relay));
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
}

void ClearTrace(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(handle, CURLOPT_DEBUGDATA, static_cast<void*>(nullptr));
}

// Gives the transfer of `url` the proxy it needs beyond what libcurl reads from the environment;
// says which, for the log.
std::string SetProxy(CURL* handle, std::string_view url, const TransferSettings& settings) {
  if (ProxyVariableSet()) {
    curl_easy_setopt(handle, CURLOPT_PROXY, static_cast<const char*>(nullptr));
    return "the proxy variables";
  }
  const std::optional<std::string> proxy = ProxyFor(url, settings.proxyLookupTimeout);
  // libcurl copies the text; null restores its own choice (the proxy variables).
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy ? proxy->c_str() : static_cast<const char*>(nullptr));
  return proxy ? "the desktop's proxy " + *proxy : "none";
}

// The CURLOPT_RESOLVE entry ("host:port:address") that pins `url`'s host to the address
// `dnsServer` gives for it. Empty when nothing needs pinning (no server named, or the host is an
// address); none when the lookup fails.
std::optional<std::string> PinnedAddress(std::string_view url, std::string_view dnsServer,
                                         std::chrono::milliseconds timeout, std::stop_token stop, std::string& error) {
  if (dnsServer.empty()) return std::string();
  const std::optional<UrlEndpoint> endpoint = EndpointOf(url);
  if (!endpoint || IsAddressLiteral(endpoint->host)) return std::string();
  const std::optional<DnsServer> server = ParseDnsServer(dnsServer);
  if (!server) {
    error = "not a DNS server address: " + std::string(dnsServer);
    return std::nullopt;
  }
  const std::optional<std::string> address = LookUpIpv4(*server, endpoint->host, timeout, stop);
  if (!address) {
    error = "the DNS server " + std::string(dnsServer) + " gave no address for " + endpoint->host;
    return std::nullopt;
  }
  return endpoint->host + ":" + std::to_string(endpoint->port) + ":" + *address;
}

}  // namespace

bool InitHttpGlobally() { return LoadCurl(); }

bool ResponseValidator::usable() const { return (!etag.empty() && !etag.starts_with("W/")) || !lastModified.empty(); }

std::string ResponseValidator::ifRange() const {
  return !etag.empty() && !etag.starts_with("W/") ? etag : lastModified;
}

bool ResponseValidator::matches(const ResponseValidator& answer) const {
  if (!etag.empty() && !etag.starts_with("W/")) return answer.etag == etag;
  return !lastModified.empty() && answer.lastModified == lastModified;
}

TransferSettings TransferSettingsOf(const product::InstallerProfile& profile) {
  TransferSettings settings;
  settings.caBundlePath = profile.caBundlePath;
  settings.connectTimeoutSeconds = profile.connectTimeoutSeconds;
  settings.lowSpeedTimeSeconds = profile.lowSpeedTimeSeconds;
  return settings;
}

HttpClient::HttpClient(const product::InstallerProfile& profile) : HttpClient(TransferSettingsOf(profile)) {}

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
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, settings_.requestTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings_.connectTimeoutSeconds);
  return true;
}

std::int32_t HttpClient::Get(std::string_view url, std::string& response, const std::function<void()>& sent) {
  std::lock_guard guard(lock_);
  TraceRelay unsent{&sent};
  if (url.empty()) {
    unsent.Sent();
    return 0;
  }
  const bool ok = PerformRequest(WithDefaultScheme(url), sent);
  if (!handle_) {
    sys::Log("GET " + std::string(url) + ": no request (" + (CurlProblem().empty() ? "InitLibCurl is not invoked" : CurlProblem()) + ")");
    response = "InitLibCurl is not invoked";
    // What libcurl's response-code query answers for a missing handle.
    return CURLE_UNKNOWN_OPTION;
  }
  long code = 0;
  const CURLcode query = curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
  const auto result = static_cast<std::int32_t>(query == CURLE_OK ? code : static_cast<long>(query));
  if (ok) {
    response = bodyText_;
    sys::Log("GET " + std::string(url) + ": status " + std::to_string(result) + ", " +
             std::to_string(bodyText_.size()) + " bytes");
  } else {
    response = errorBuffer_[0] != '\0' ? std::string(errorBuffer_) : lastError_;
    sys::Log("GET " + std::string(url) + ": failed, status " + std::to_string(result) + ": " + response);
  }
  return result;
}

bool HttpClient::PerformRequest(const std::string& url, const std::function<void()>& sent) {
  headerText_.clear();
  bodyText_.clear();
  errorBuffer_[0] = '\0';
  // Whatever happens below, the caller hears once that nothing more will go out.
  TraceRelay trace{&sent};
  struct SentAtEnd {
    TraceRelay& trace;
    ~SentAtEnd() { trace.Sent(); }
  } sentAtEnd{trace};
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
  const std::string proxy = SetProxy(h, url, settings_);
  sys::Log("GET " + url + " (proxy: " + proxy + ")");
  SetTrace(h, &trace);
  const CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) lastError_ = curl_easy_strerror(result);
  // The handle outlives this list and the trace; leave it no dangling pointer.
  ClearTrace(h);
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
  DownloadRequest request;
  request.url = std::string(url);
  request.dnsServer = std::string(dnsServer);
  if (Download(progress, request, target).complete) return true;
  ::unlink(target.c_str());
  return false;
}

CurlHandle HttpClient::TakeHandle(const std::string& dnsServer) {
  CurlHandle handle;
  if (keptHandle_ && keptDnsServer_ == dnsServer) {
    handle = std::move(keptHandle_);
    curl_easy_reset(handle.get());
  } else {
    keptHandle_.reset();
    handle.reset(curl_easy_init());
  }
  return handle;
}

DownloadResult HttpClient::Download(const ProgressFunction& progress, const DownloadRequest& request,
                                    const std::filesystem::path& file) {
  DownloadResult outcome;
  outcome.validator = request.validator;
  const auto fileSize = [&file]() -> std::uint64_t {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  };
  const auto failBeforeTransfer = [&](std::string error, product::FailureCause cause) {
    outcome.error = std::move(error);
    outcome.cause = cause;
    sys::Log("download " + request.url + ": not started: " + outcome.error);
    outcome.fileSize = fileSize();
    outcome.resumable = request.resumeFrom > 0 && outcome.fileSize == request.resumeFrom && request.validator.usable();
    return outcome;
  };
  // A profile without a URL: no server to ask, and nothing a retry would change.
  if (request.url.empty()) return failBeforeTransfer("no URL", product::FailureCause::kServerError);

  std::string lookupError;
  const std::optional<std::string> pin =
      PinnedAddress(request.url, request.dnsServer, settings_.dnsLookupTimeout, request.stop, lookupError);
  if (!pin) {
    return failBeforeTransfer(lookupError, request.stop.stop_requested() ? product::FailureCause::kCancelled
                                                                          : product::FailureCause::kNetworkUnreachable);
  }

  const std::string fileText = file.string();
  if (const std::size_t slash = fileText.find_last_of('/'); slash != std::string::npos && slash > 0) {
    CreateDirectories(fileText.substr(0, slash));
  }

  // Continue only a file that holds exactly the bytes the request speaks of, of a version the
  // server can be asked about. Private while it is written; the package is code that will run.
  const bool resuming =
      request.resumeFrom > 0 && request.validator.usable() && fileSize() == request.resumeFrom;
  // Readable too: a tap continuing an earlier attempt may need the bytes already in the file.
  platform::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (resuming ? 0 : O_TRUNC), 0600));
  if (!fd.valid()) {
    outcome.systemError = errno;
    outcome.error = "cannot write " + fileText + ": " + std::strerror(errno);
    outcome.cause = product::CauseOfWriteError(outcome.systemError);
    sys::Log("download " + request.url + ": not started: " + outcome.error);
    return outcome;
  }

  // A kept handle holds its connection (and TLS session) for a request through the same DNS
  // server; reset, it forgets every option of the download before.
  CurlHandle handle = TakeHandle(request.dnsServer);
  if (!handle) {
    // Nothing of this attempt stays behind (libcurl is missing, or memory ran out); bytes kept
    // from an earlier attempt do.
    if (!resuming) ::unlink(file.c_str());
    const bool missing = !LoadCurl();
    outcome.error = missing ? CurlProblem() : "libcurl could not start a transfer";
    outcome.cause = missing ? product::FailureCause::kNetworkLibraryMissing : product::FailureCause::kNetworkUnreachable;
    sys::Log("download " + request.url + ": not started: " + outcome.error);
    return outcome;
  }
  CURL* h = handle.get();

  DownloadSink sink;
  sink.fd = fd.get();
  sink.tap = request.tap;
  if (resuming) {
    sink.resumeFrom = request.resumeFrom;
    sink.expected = request.validator;
  }
  ProgressRelay relay{&progress, h, &sink, request.stop};
  TraceRelay trace;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // Lists libcurl keeps pointers to: they live until the transfer is over.
  CurlHeaderList resolve;
  CurlHeaderList headers;
  if (!pin->empty() && !Append(resolve, *pin)) {
    outcome.error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    outcome.cause = product::FailureCause::kNetworkUnreachable;
    return outcome;
  }
  const std::string range = std::to_string(request.resumeFrom) + "-";
  if (resuming && !Append(headers, "If-Range: " + request.validator.ifRange())) {
    outcome.error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    outcome.cause = product::FailureCause::kNetworkUnreachable;
    return outcome;
  }

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  SetTrustStore(h, settings_);
  const std::string proxy = SetProxy(h, request.url, settings_);
  sys::Log("download " + request.url + " into " + fileText + " (DNS: " +
           (request.dnsServer.empty() ? std::string("the system's resolver")
                                      : request.dnsServer + (pin->empty() ? std::string() : ", pinned " + *pin)) +
           "; proxy: " + proxy + (resuming ? "; continuing from byte " + std::to_string(request.resumeFrom) : "") + ")");
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DownloadSink::Write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &DownloadSink::Header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  SetTrace(h, &trace);
  SetFileTransferLimits(h, settings_);
  if (resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
  if (resuming) {
    curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  }
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ProgressRelay::Relay);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &relay);

  const CURLcode result = curl_easy_perform(h);
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &outcome.status) != CURLE_OK) outcome.status = 0;
  // Nothing of this transfer may reach its callbacks or lists once they are gone.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(h, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  ClearTrace(h);
  curl_easy_setopt(h, CURLOPT_RESOLVE, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  // Only a transfer that ended well leaves a connection worth another request.
  if (result == CURLE_OK && request.keepConnection) {
    keptHandle_ = std::move(handle);
    keptDnsServer_ = request.dnsServer;
  }
  handle.reset();

  bool written = result == CURLE_OK && outcome.status >= 200 && outcome.status <= 399 && !sink.ioFailed;
  // A complete answer without a body still replaces what the file held.
  if (written && sink.decision == DownloadSink::Decision::kUndecided) {
    written = sink.Decide();
    if (!written && sink.decision != DownloadSink::Decision::kRefused) sink.Failed(errno);
  }
  const bool closed = ::close(fd.release()) == 0;
  if (!closed && !sink.ioFailed) sink.Failed(errno);

  outcome.complete = written && closed;
  outcome.resumed = sink.decision == DownloadSink::Decision::kAppend;
  if (sink.decision == DownloadSink::Decision::kFresh) outcome.validator = sink.answer;
  if (!resuming && sink.decision == DownloadSink::Decision::kUndecided) outcome.validator = {};
  outcome.fileSize = fileSize();
  // A refused part, a refused range (416), a failed write or an answer the caller's progress
  // refused (not a stop) leaves nothing worth continuing.
  const bool refusedByCaller = result == CURLE_ABORTED_BY_CALLBACK && !request.stop.stop_requested();
  outcome.resumable = !outcome.complete && sink.decision != DownloadSink::Decision::kRefused && !sink.ioFailed &&
                      !refusedByCaller && outcome.status != 416 && outcome.fileSize > 0 && outcome.validator.usable();
  if (!outcome.complete) {
    if (sink.decision == DownloadSink::Decision::kRefused) {
      outcome.error = "the server sent another part or version of the file";
      // The next attempt asks for the whole file again.
      outcome.cause = product::FailureCause::kNetworkUnreachable;
    } else if (sink.ioFailed) {
      outcome.systemError = sink.writeError;
      outcome.error = "cannot write " + fileText + ": " + std::strerror(sink.writeError);
      outcome.cause = product::CauseOfWriteError(sink.writeError);
    } else if (result != CURLE_OK) {
      outcome.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
      outcome.cause = request.stop.stop_requested() ? product::FailureCause::kCancelled
                                                    : CauseOfTransferError(result, outcome.status);
    } else {
      outcome.error = "HTTP status " + std::to_string(outcome.status);
      outcome.cause = product::FailureCause::kServerError;
    }
    sys::Log("download " + request.url + ": failed (" + product::FailureCode(*outcome.cause, outcome.status) +
             "), status " + std::to_string(outcome.status) + ", curl " + std::to_string(static_cast<int>(result)) +
             ": " + outcome.error + "; " + std::to_string(outcome.fileSize) + " bytes in the file" +
             (outcome.resumable ? ", to be continued" : ""));
  } else {
    sys::Log("download " + request.url + ": complete, status " + std::to_string(outcome.status) + ", " +
             std::to_string(outcome.fileSize) + " bytes" + (outcome.resumed ? " (continued)" : ""));
  }
  return outcome;
}

RangeResult HttpClient::FetchRange(const RangeRequest& request, const RangeReceiver& receiver) {
  RangeResult outcome;
  if (request.url.empty() || request.last < request.first || request.last >= request.fileSize || !receiver) {
    outcome.error = "no range to fetch";
    return outcome;
  }
  CurlHandle handle = TakeHandle({});
  if (!handle) {
    outcome.error = "libcurl could not start a transfer";
    return outcome;
  }
  CURL* h = handle.get();
  RangeSink sink;
  sink.request = &request;
  sink.receiver = &receiver;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const std::string range = std::to_string(request.first) + "-" + std::to_string(request.last);

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  SetTrustStore(h, settings_);
  SetProxy(h, request.url, settings_);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &RangeSink::Write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &DownloadSink::Header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink.headers);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  SetFileTransferLimits(h, settings_);
  curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());

  const CURLcode result = curl_easy_perform(h);
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &outcome.status) != CURLE_OK) outcome.status = 0;
  curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(h, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));

  const std::uint64_t wanted = request.last - request.first + 1;
  if (sink.refusal != RangeOutcome::kComplete) {
    outcome.outcome = sink.refusal;
  } else if (result != CURLE_OK) {
    outcome.outcome = RangeOutcome::kFailed;
  } else if (outcome.status == 200) {
    outcome.outcome = RangeOutcome::kRangeIgnored;  // a whole file without a body
  } else if (!sink.AnswerFits() || sink.delivered != wanted) {
    outcome.outcome = RangeOutcome::kWrongRange;
  } else {
    outcome.outcome = RangeOutcome::kComplete;
    keptHandle_ = std::move(handle);
    keptDnsServer_.clear();
  }
  switch (outcome.outcome) {
    case RangeOutcome::kComplete:
      break;
    case RangeOutcome::kRangeIgnored:
      outcome.error = "the server does not serve ranges of " + request.url;
      break;
    case RangeOutcome::kWrongRange:
      outcome.error = "the server sent other bytes than the range " + range + " of a " +
                      std::to_string(request.fileSize) + "-byte file";
      break;
    case RangeOutcome::kStopped:
      outcome.error = "the range " + range + " was refused by its receiver";
      break;
    case RangeOutcome::kFailed:
      outcome.error = errorBuffer[0] != '\0' ? std::string(errorBuffer)
                                             : "HTTP status " + std::to_string(outcome.status);
      break;
  }
  return outcome;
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
