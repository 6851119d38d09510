#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "net/retry_backoff.h"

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
};

// Fetches `url` into `target` through the attempts of `plan`: the first through the system's
// resolver, then one retry per listed DNS server until a plausible file arrived, with a wait
// before each retry. An attempt that breaks off after part of the file is continued by the next
// one when the server can send the rest of the same version. The bytes of unfinished attempts are
// kept beside the target ("<target>.part") and never left behind.
//
// The size rules: after the first attempt and at the end a complete file of minimumSize bytes or
// more counts; inside the retries only a larger one ends them. True when `target` holds such a
// file at the end.
bool FetchFile(HttpClient& client, const HttpClient::ProgressFunction& progress, std::string_view url,
               const std::filesystem::path& target, const FetchPlan& plan);

}  // namespace net
