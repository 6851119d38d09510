#include "net/file_fetch.h"

#include <unistd.h>

#include <optional>
#include <system_error>

namespace net {
namespace {

// The size of the file at `path`; none when it does not exist or cannot be read.
std::optional<std::uintmax_t> FileSize(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

}  // namespace

bool FetchFile(HttpClient& client, const HttpClient::ProgressFunction& progress, std::string_view url,
               const std::filesystem::path& target, const FetchPlan& plan) {
  std::filesystem::path partial = target;
  partial += ".part";
  // Bytes of an earlier run are of unknown version: never continued.
  ::unlink(partial.c_str());

  // After the first attempt and at the end the minimum suffices...
  const auto present = [&] {
    const std::optional<std::uintmax_t> size = FileSize(target);
    return size && *size >= plan.minimumSize;
  };
  // ...but inside the retries only a larger file ends them.
  const auto retrySucceeded = [&] {
    const std::optional<std::uintmax_t> size = FileSize(target);
    return size && *size > plan.minimumSize;
  };

  RetryBackoff backoff = plan.backoff;
  DownloadRequest request;
  request.url = std::string(url);
  request.tap = plan.tap;
  request.keepConnection = plan.keepConnection;
  int attempt = 0;
  const auto download = [&](std::string_view dnsServer) {
    if (plan.beforeAttempt) plan.beforeAttempt(attempt, dnsServer);
    ::unlink(target.c_str());
    request.dnsServer = std::string(dnsServer);
    const DownloadResult result = client.Download(progress, request, partial);
    if (result.complete) {
      if (::rename(partial.c_str(), target.c_str()) != 0) ::unlink(partial.c_str());
      request.resumeFrom = 0;
      request.validator = {};
    } else if (result.resumable) {
      request.resumeFrom = result.fileSize;
      request.validator = result.validator;
    } else {
      ::unlink(partial.c_str());
      request.resumeFrom = 0;
      request.validator = {};
    }
    if (plan.afterAttempt) plan.afterAttempt(attempt, result);
    ++attempt;
  };

  download("");
  if (!present()) {
    for (const std::string& resolver : plan.resolvers) {
      // Nothing reached a server when there is no URL: no server to spare.
      if (!url.empty()) backoff.WaitBeforeRetry();
      download(resolver);
      if (retrySucceeded()) break;
    }
  }
  ::unlink(partial.c_str());
  return present();
}

}  // namespace net
