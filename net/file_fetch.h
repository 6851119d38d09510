#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "net/retry_backoff.h"
#include "product/failure_cause.h"

namespace net {

// How a file is fetched when the first attempt does not bring it.
struct FetchPlan {
  // One retry for each entry, in order: the DNS server ("a.b.c.d" or "a.b.c.d:port") through which
  // that retry looks the host up. The first attempt uses the system's resolver.
  std::vector<std::string> resolvers;
  // A complete file smaller than this is an error page, not the file.
  std::uintmax_t minimumSize = 1;
  // The wait before each retry (each fetch starts with a fresh budget).
  RetryBackoff backoff;
  // Told before every attempt: its number (0 is the first) and the DNS server it names ("" for none).
  std::function<void(int attempt, std::string_view dnsServer)> beforeAttempt;
  // Told after every attempt how it ended.
  std::function<void(int attempt, const DownloadResult& result)> afterAttempt;
  // Sees the bytes of every attempt as they are written (DownloadTap); none when unset.
  DownloadTap* tap = nullptr;
  // Leaves the connection of a completed attempt open for the client's next download.
  bool keepConnection = false;
  // Ends the fetch soon after a stop is asked for: the wait before a retry and the transfer under
  // way end, and no attempt follows.
  std::stop_token stop{};
  // Keeps the bytes of a transfer that broke off, when the server can send the rest of that very
  // version, for a later fetch of the same URL into the same target (the next run) to continue.
  bool keepUnfinished = false;
};

struct FetchResult {
  bool present = false;  // the target holds a plausible file
  // Why not, from the last attempt; unset when present.
  std::optional<product::FailureCause> cause;
  long status = 0;       // the last attempt's HTTP status
  int systemError = 0;   // the errno of a failed write of the file
  std::string error;     // the last attempt's error
  int attempts = 0;

  explicit operator bool() const { return present; }
};

// Fetches `url` into `target` through the attempts of `plan`: the first through the system's
// resolver, then one retry per listed DNS server until a plausible file arrived, with a wait
// before each retry. Only an attempt that failed for a cause a retry can mend
// (product::IsRetried) is followed by another: a missing libcurl, a file that cannot be written
// or a 404 end the fetch at once. An attempt that breaks off after part of the file is continued
// by the next one when the server can send the rest of the same version. The bytes of unfinished
// attempts are kept beside the target ("<target>.part") and, unless plan.keepUnfinished keeps a
// part that can be continued (with its version in "<target>.part.version"), never left behind.
//
// The size rules: after the first attempt and at the end a complete file of minimumSize bytes or
// more counts; inside the retries only a larger one ends them.
FetchResult FetchFile(HttpClient& client, const HttpClient::ProgressFunction& progress, std::string_view url,
                      const std::filesystem::path& target, const FetchPlan& plan);

}  // namespace net
