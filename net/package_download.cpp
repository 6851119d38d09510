#include "net/package_download.h"

#include <optional>

#include "net/stats_reporter.h"
#include "platform/temp_folder.h"
#include "sys/log/run_log.h"
#include "sys/format.h"

namespace net {

std::filesystem::path PackageFilePath(const product::InstallerProfile& profile) {
  const std::optional<std::filesystem::path> folder = platform::PrivateTempFolder();
  if (!folder) return {};
  return sys::FormatText("%s%s.zip", folder->c_str(), profile.productDirName.c_str());
}

FetchResult DownloadPackage(const product::InstallerProfile& profile, const product::InstallContext& context,
                            const HttpClient::ProgressFunction& progress) {
  return DownloadPackage(profile, context, progress, PackageDownloadOptions{});
}

FetchResult DownloadPackage(const product::InstallerProfile& profile, const product::InstallContext& context,
                            const HttpClient::ProgressFunction& progress, const PackageDownloadOptions& options) {
  const std::filesystem::path packageFile =
      options.packageFile.empty() ? PackageFilePath(profile) : options.packageFile;

  FetchResult fetched;
  if (!packageFile.empty()) {
    std::optional<HttpClient> own;
    HttpClient& client = options.client != nullptr ? *options.client : own.emplace(profile);
    FetchPlan plan{options.resolvers, kMinimumPackageSize, options.backoff, options.beforeAttempt,
                   options.afterAttempt, options.tap};
    plan.stop = options.stop;
    plan.keepUnfinished = options.keepUnfinished;
    fetched = FetchFile(client, progress, profile.packageUrl, packageFile, plan);
  } else {
    // No private temporary folder to put the package in (see PackageFilePath).
    fetched.cause = product::FailureCause::kFolderNotWritable;
    fetched.error = "no private temporary folder for the package";
  }
  if (fetched.present) {
    sys::Log("the package is in " + packageFile.string());
  } else {
    sys::Log("the package was not delivered (" + product::FailureCode(*fetched.cause, fetched.status) + ") after " +
             std::to_string(fetched.attempts) + (fetched.attempts == 1 ? " attempt: " : " attempts: ") + fetched.error);
  }

  if (!fetched.present && fetched.cause != product::FailureCause::kCancelled) {
    if (options.reportFailure) {
      options.reportFailure(context);
    } else {
      StatsReporter(profile).Report(context, context.appId(), "error", "install", context.channelPos());
    }
  }
  return fetched;
}

}  // namespace net
