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
  if (ec) return std::nullopt;
  return size;
}

// After the first attempt and at the end, 512 bytes are enough...
bool IsPresent(const std::filesystem::path& path) {
  const std::optional<std::uintmax_t> size = FileSize(path);
  return size && *size >= kMinimumPackageSize;
}

// ...but inside the retry list only a larger file ends the list.
bool RetrySucceeded(const std::filesystem::path& path) {
  const std::optional<std::uintmax_t> size = FileSize(path);
  return size && *size > kMinimumPackageSize;
}

}  // namespace

std::filesystem::path PackageFilePath(const app::InstallerProfile& profile) {
  const std::optional<std::filesystem::path> folder = platform::PrivateTempFolder();
  if (!folder) return {};
  return sys::FormatText("%s%s.zip", folder->c_str(), profile.productDirName.c_str());
}

bool DownloadPackage(const app::InstallerProfile& profile, const app::InstallContext& context,
                     const HttpClient::ProgressFunction& progress) {
  return DownloadPackage(profile, context, progress, PackageDownloadOptions{});
}

bool DownloadPackage(const app::InstallerProfile& profile, const app::InstallContext& context,
                     const HttpClient::ProgressFunction& progress, const PackageDownloadOptions& options) {
  const std::filesystem::path packageFile =
      options.packageFile.empty() ? PackageFilePath(profile) : options.packageFile;

  bool present = false;
  if (!packageFile.empty()) {
    HttpClient client(profile);
    int attempt = 0;
    const auto download = [&](std::string_view dnsServer) {
      if (options.beforeAttempt) options.beforeAttempt(attempt, dnsServer);
      ++attempt;
      client.DownloadFile(progress, profile.packageUrl, dnsServer, packageFile);
    };

    download("");
    if (!IsPresent(packageFile)) {
      for (const std::string& resolver : options.resolvers) {
        download(resolver);
        if (RetrySucceeded(packageFile)) break;
      }
    }
    present = IsPresent(packageFile);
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
