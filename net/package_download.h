#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/install_context.h"
#include "app/installer_profile.h"
#include "net/http_client.h"

namespace net {

// Public IPv4 DNS resolvers named to the retries, in order (the sixth is tried three times).
inline constexpr std::array<std::string_view, 9> kFallbackResolvers = {
    "114.114.114.114", "223.5.5.5", "119.29.29.29", "180.76.76.76", "8.8.8.8",
    "1.1.1.1",         "9.9.9.9",   "1.1.1.1",      "1.1.1.1",
};

// A package smaller than this is an error page, not an archive.
inline constexpr std::uintmax_t kMinimumPackageSize = 512;

// The package file: the private temporary folder, productDirName, ".zip". Empty when there is no
// usable temporary folder.
std::filesystem::path PackageFilePath(const app::InstallerProfile& profile);

struct PackageDownloadOptions {
  // The resolvers of the retries after a failed first attempt.
  std::vector<std::string> resolvers{kFallbackResolvers.begin(), kFallbackResolvers.end()};
  // Where the package goes; empty means PackageFilePath(profile).
  std::filesystem::path packageFile;
  // Reports the failed download; unset means the "error" statistics event.
  std::function<void(const app::InstallContext&)> reportFailure;
  // Told before every attempt: its number (0 is the first) and the resolver it names ("" for none).
  std::function<void(int attempt, std::string_view dnsServer)> beforeAttempt;
};

// One file fetched through the attempts.
struct AttemptTarget {
  std::string_view url;
  std::filesystem::path file;
  // A smaller file is an error page; inside the retry list only a larger one ends the list.
  std::uintmax_t minimumSize = kMinimumPackageSize;
};

// Fetches target.url into target.file: first with the system's resolver, then naming each of
// options.resolvers in turn while no plausible file arrived. True when a plausible file is there
// at the end. Reports nothing.
bool FetchThroughAttempts(const app::InstallerProfile& profile, const AttemptTarget& target,
                          const HttpClient::ProgressFunction& progress, const PackageDownloadOptions& options);

// Fetches the package at profile.packageUrl into the package file, retrying with the fallback
// resolvers while no plausible archive arrived, and reports "error" when none did. True when the
// package file is present afterwards.
bool DownloadPackage(const app::InstallerProfile& profile, const app::InstallContext& context,
                     const HttpClient::ProgressFunction& progress);
bool DownloadPackage(const app::InstallerProfile& profile, const app::InstallContext& context,
                     const HttpClient::ProgressFunction& progress, const PackageDownloadOptions& options);

}  // namespace net
