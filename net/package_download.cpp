#include "net/package_download.h"

#include <optional>

#include "net/stats_reporter.h"
#include "platform/temp_folder.h"
#include "sys/format.h"

namespace net {

std::filesystem::path PackageFilePath(const product::InstallerProfile& profile) {
  const std::optional<std::filesystem::path> folder = platform::PrivateTempFolder();
  if (!folder) return {};
  return sys::FormatText("%s%s.zip", folder->c_str(), profile.productDirName.c_str());
}

bool DownloadPackage(const product::InstallerProfile& profile, const product::InstallContext& context,
                     const HttpClient::ProgressFunction& progress) {
  return DownloadPackage(profile, context, progress, PackageDownloadOptions{});
}

bool DownloadPackage(const product::InstallerProfile& profile, const product::InstallContext& context,
                     const HttpClient::ProgressFunction& progress, const PackageDownloadOptions& options) {
  const std::filesystem::path packageFile =
      options.packageFile.empty() ? PackageFilePath(profile) : options.packageFile;

  bool present = false;
  if (!packageFile.empty()) {
    std::optional<HttpClient> own;
    HttpClient& client = options.client != nullptr ? *options.client : own.emplace(profile);
    FetchPlan plan{options.resolvers, kMinimumPackageSize, options.backoff, options.beforeAttempt,
                   options.afterAttempt, options.tap};
    present = FetchFile(client, progress, profile.packageUrl, packageFile, plan);
  }

  if (!present) {
    if (options.reportFailure) {
      options.reportFailure(context);
    } else {
      StatsReporter(profile).Report(context, context.appId(), "error", "install", context.channelPos());
    }
  }
  return present;
}

}  // namespace net
