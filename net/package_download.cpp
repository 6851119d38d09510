/*
 * Fetches a file in repeated attempts and judges success by the size of what lies on disk, not by
 * the transfer's own result. DownloadPackage settles the package path, passes it to
 * FetchThroughAttempts with the package URL and the minimum size, and reports a failure once,
 * after the last attempt.
 */
#include "net/package_download.h"

#include <system_error>

#include "net/stats_reporter.h"
#include "platform/temp_folder.h"
#include "sys/format.h"

namespace net {
namespace {

// The size of the file at `path`; none when it does not exist or cannot be read.
std::optional<std::uintmax_t> FileSize(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A failed file_size returns the largest uintmax_t, which would pass any minimum, so the error
  // has to be tested before the size is used.
  if (ec) return std::nullopt;
  return size;
}

// After the first attempt and at the end, the minimum size is enough...
bool IsPresent(const std::filesystem::path& path, std::uintmax_t minimumSize) {
  const std::optional<std::uintmax_t> size = FileSize(path);
  return size && *size >= minimumSize;
}

// ...but inside the retry list only a larger file ends the list.
bool RetrySucceeded(const std::filesystem::path& path, std::uintmax_t minimumSize) {
  const std::optional<std::uintmax_t> size = FileSize(path);
  return size && *size > minimumSize;
}

}  // namespace

std::filesystem::path PackageFilePath(const app::InstallerProfile& profile) {
  const std::optional<std::filesystem::path> folder = platform::PrivateTempFolder();
  if (!folder) return {};
  // The format puts no separator between the two parts, so the folder's text must already end in
  // one for the file to land inside it.
  return sys::FormatText("%s%s.zip", folder->c_str(), profile.productDirName.c_str());
}

bool DownloadPackage(const app::InstallerProfile& profile, const app::InstallContext& context,
                     const HttpClient::ProgressFunction& progress) {
  return DownloadPackage(profile, context, progress, PackageDownloadOptions{});
}

bool FetchThroughAttempts(const app::InstallerProfile& profile, const AttemptTarget& target,
                          const HttpClient::ProgressFunction& progress, const PackageDownloadOptions& options) {
  HttpClient client(profile);
  int attempt = 0;
  const auto download = [&](std::string_view dnsServer) {
    if (options.beforeAttempt) options.beforeAttempt(attempt, dnsServer);
    ++attempt;
    // The result can be dropped because DownloadFile leaves no file behind after a failure, so the
    // size checks then find nothing.
    client.DownloadFile(progress, target.url, dnsServer, target.file);
  };

  download("");
  if (!IsPresent(target.file, target.minimumSize)) {
    for (const std::string& resolver : options.resolvers) {
      download(resolver);
      // With a minimum of 512, a 513-byte file stops here, while one of exactly 512 bytes lets the
      // next resolver run; after the last one it still passes the final check.
      if (RetrySucceeded(target.file, target.minimumSize)) break;
    }
  }
  return IsPresent(target.file, target.minimumSize);
}

bool DownloadPackage(const app::InstallerProfile& profile, const app::InstallContext& context,
                     const HttpClient::ProgressFunction& progress, const PackageDownloadOptions& options) {
  const std::filesystem::path packageFile =
      options.packageFile.empty() ? PackageFilePath(profile) : options.packageFile;

  bool present = false;
  if (!packageFile.empty()) {
    present = FetchThroughAttempts(profile, {profile.packageUrl, packageFile, kMinimumPackageSize}, progress, options);
  }

  // An empty package path also ends up here, so a missing temporary folder is reported like a
  // failed download.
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
