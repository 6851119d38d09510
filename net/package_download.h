#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "product/install_context.h"
#include "product/installer_profile.h"
#include "net/file_fetch.h"
#include "net/http_client.h"
#include "net/retry_backoff.h"

namespace net {

// Public IPv4 DNS resolvers through which the retries look the download host up, in order (the
// sixth is tried three times).
inline constexpr std::array<std::string_view, 9> kFallbackResolvers = {
    "114.114.114.114", "223.5.5.5", "119.29.29.29", "180.76.76.76", "8.8.8.8",
    "1.1.1.1",         "9.9.9.9",   "1.1.1.1",      "1.1.1.1",
};

// A package smaller than this is an error page, not an archive.
inline constexpr std::uintmax_t kMinimumPackageSize = 512;

// The package file: the private temporary folder, productDirName, ".zip". Empty when there is no
// usable temporary folder.
std::filesystem::path PackageFilePath(const product::InstallerProfile& profile);

struct PackageDownloadOptions {
  // The DNS servers of the retries after a failed first attempt ("a.b.c.d" or "a.b.c.d:port").
  std::vector<std::string> resolvers{kFallbackResolvers.begin(), kFallbackResolvers.end()};
  // The wait before each retry; the default sleeps a jittered, bounded while.
  RetryBackoff backoff;
  // Where the package goes; empty means PackageFilePath(profile).
  std::filesystem::path packageFile;
  // Reports the failed download; unset means the "error" statistics event.
  std::function<void(const product::InstallContext&)> reportFailure;
  // Told before every attempt: its number (0 is the first) and the resolver it names ("" for none).
  std::function<void(int attempt, std::string_view dnsServer)> beforeAttempt;
  // Told after every attempt how it ended.
  std::function<void(int attempt, const DownloadResult& result)> afterAttempt;
  // The client the package is fetched through, so that it reuses the connection of an earlier
  // request; unset: a client of the download's own.
  HttpClient* client = nullptr;
  // Sees the package's bytes as they are written; none when unset.
  DownloadTap* tap = nullptr;
  // Ends the download soon after a stop is asked for (FetchPlan::stop); a stopped download
  // reports nothing.
  std::stop_token stop{};
  // Keeps a broken-off transfer's bytes for the next run to continue (FetchPlan::keepUnfinished).
  bool keepUnfinished = false;
};

// Fetches the package at profile.packageUrl into the package file (FetchFile: a retry for each
// fallback resolver while no plausible archive arrived and a retry can help, continuing broken
// transfers, waiting between attempts), and reports "error" when none did (unless stopped).
// Present when the package file is there afterwards; otherwise the cause of the last attempt.
FetchResult DownloadPackage(const product::InstallerProfile& profile, const product::InstallContext& context,
                            const HttpClient::ProgressFunction& progress);
FetchResult DownloadPackage(const product::InstallerProfile& profile, const product::InstallContext& context,
                            const HttpClient::ProgressFunction& progress, const PackageDownloadOptions& options);

}  // namespace net
