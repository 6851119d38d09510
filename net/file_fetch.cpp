#include "net/file_fetch.h"

#include <unistd.h>

#include <charconv>
#include <optional>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/read_file.h"
#include "sys/log/run_log.h"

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

// What identifies the bytes of a kept part: the URL, the version the server gave and their count,
// one a line.
std::string VersionNote(std::string_view url, const ResponseValidator& validator, std::uint64_t size) {
  return std::string(url) + "\n" + validator.etag + "\n" + validator.lastModified + "\n" + std::to_string(size) + "\n";
}

// The request that continues the part an earlier fetch kept, when its note names `url` and the
// part still holds the bytes it counts.
std::optional<DownloadRequest> KeptPart(std::string_view url, const std::filesystem::path& partial,
                                        const std::filesystem::path& note) {
  std::string text;
  if (platform::ReadWholeFile(note, text) != platform::ReadStatus::kOk) return std::nullopt;
  std::string_view rest = text;
  std::string_view lines[4];
  for (std::string_view& line : lines) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  std::uint64_t size = 0;
  const auto [end, error] = std::from_chars(lines[3].data(), lines[3].data() + lines[3].size(), size);
  if (error != std::errc() || end != lines[3].data() + lines[3].size() || size == 0) return std::nullopt;
  if (lines[0] != url || FileSize(partial) != size) return std::nullopt;
  DownloadRequest request;
  request.resumeFrom = size;
  request.validator = {std::string(lines[1]), std::string(lines[2])};
  if (!request.validator.usable()) return std::nullopt;
  return request;
}

}  // namespace

FetchResult FetchFile(HttpClient& client, const HttpClient::ProgressFunction& progress, std::string_view url,
                      const std::filesystem::path& target, const FetchPlan& plan) {
  std::filesystem::path partial = target;
  partial += ".part";
  std::filesystem::path note = partial;
  note += ".version";

  DownloadRequest request;
  // Bytes of an earlier run are of unknown version and never continued, unless that run kept them
  // with the version they belong to.
  if (std::optional<DownloadRequest> kept = plan.keepUnfinished ? KeptPart(url, partial, note) : std::nullopt) {
    request = *kept;
    sys::Log("continuing the " + std::to_string(request.resumeFrom) + " bytes an earlier run kept in " +
             partial.string());
  } else {
    ::unlink(partial.c_str());
  }
  ::unlink(note.c_str());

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
  request.url = std::string(url);
  request.tap = plan.tap;
  request.keepConnection = plan.keepConnection;
  request.stop = plan.stop;
  FetchResult fetched;
  DownloadResult last;
  const auto download = [&](std::string_view dnsServer) {
    if (plan.beforeAttempt) plan.beforeAttempt(fetched.attempts, dnsServer);
    ::unlink(target.c_str());
    request.dnsServer = std::string(dnsServer);
    last = client.Download(progress, request, partial);
    if (last.complete) {
      if (::rename(partial.c_str(), target.c_str()) != 0) ::unlink(partial.c_str());
      request.resumeFrom = 0;
      request.validator = {};
      // A short answer is an error page: what a resolver's wrong answer or a portal brings.
      if (!present()) {
        last.cause = product::FailureCause::kPackageDamaged;
        last.error = "the answer of " + std::to_string(last.fileSize) + " bytes is not the file";
      }
    } else if (last.resumable) {
      request.resumeFrom = last.fileSize;
      request.validator = last.validator;
    } else {
      ::unlink(partial.c_str());
      request.resumeFrom = 0;
      request.validator = {};
    }
    if (plan.afterAttempt) plan.afterAttempt(fetched.attempts, last);
    ++fetched.attempts;
  };
  // Whether another attempt may follow the last one.
  const auto retryCanHelp = [&] {
    return !last.cause || product::IsRetried(*last.cause, last.status);
  };

  download("");
  if (!present() && retryCanHelp()) {
    for (const std::string& resolver : plan.resolvers) {
      if (!backoff.WaitBeforeRetry(plan.stop)) {
        last.cause = product::FailureCause::kCancelled;
        last.error = "stopped before the next attempt";
        break;
      }
      download(resolver);
      if (retrySucceeded() || !retryCanHelp()) break;
    }
  }

  fetched.present = present();
  if (!fetched.present) {
    fetched.cause = last.cause.value_or(product::FailureCause::kNetworkUnreachable);
    fetched.status = last.status;
    fetched.systemError = last.systemError;
    fetched.error = last.error;
  }
  // A part the next run can continue stays, with its version; anything else goes.
  const bool keep = !fetched.present && plan.keepUnfinished && request.resumeFrom > 0 && request.validator.usable() &&
                    FileSize(partial) == request.resumeFrom &&
                    platform::WriteFileAtomically(note, VersionNote(url, request.validator, request.resumeFrom), 0600);
  if (keep) {
    sys::Log("kept " + std::to_string(request.resumeFrom) + " bytes in " + partial.string() + " for the next run");
  } else {
    ::unlink(partial.c_str());
  }
  return fetched;
}

}  // namespace net
