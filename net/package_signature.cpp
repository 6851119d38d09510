#include "net/package_signature.h"

#include <algorithm>
#include <system_error>

#include "net/file_fetch.h"

namespace net {

std::string SignatureUrl(std::string_view packageUrl) { return std::string(packageUrl) + ".minisig"; }

std::filesystem::path SignatureFilePath(const std::filesystem::path& packageFile) {
  std::filesystem::path file = packageFile;
  file += ".minisig";
  return file;
}

namespace {

FetchResult Fetch(HttpClient& client, const product::InstallerProfile& profile, const std::filesystem::path& signatureFile,
           std::uintmax_t maximumSize, const FetchPlan& plan) {
  // An empty URL stays empty, so that no attempt reaches the network (as for the package).
  const std::string url = profile.packageUrl.empty() ? std::string() : SignatureUrl(profile.packageUrl);
  // The progress bar belongs to the package; this only stops an answer that is no signature.
  const HttpClient::ProgressFunction bounded = [maximumSize](std::int64_t total, std::int64_t received, double) {
    return static_cast<std::uintmax_t>(std::max<std::int64_t>(total, 0)) <= maximumSize &&
           static_cast<std::uintmax_t>(std::max<std::int64_t>(received, 0)) <= maximumSize;
  };
  return FetchFile(client, bounded, url, signatureFile, plan);
}

}  // namespace

FetchResult FetchPackageSignature(const product::InstallerProfile& profile, const std::filesystem::path& signatureFile,
                                  std::uintmax_t maximumSize, const PackageDownloadOptions& options) {
  HttpClient client(profile);
  FetchPlan plan{options.resolvers, 1, options.backoff, options.beforeAttempt, options.afterAttempt};
  plan.stop = options.stop;
  return Fetch(client, profile, signatureFile, maximumSize, plan);
}

bool FetchSignatureAhead(HttpClient& client, const product::InstallerProfile& profile,
                         const std::filesystem::path& signatureFile, std::uintmax_t maximumSize) {
  // No retries, hence no waits: a signature this attempt misses is fetched after the package.
  const FetchPlan firstAttempt{{}, 1, RetryBackoff(), {}, {}, nullptr, /*keepConnection=*/true};
  if (Fetch(client, profile, signatureFile, maximumSize, firstAttempt)) return true;
  std::error_code ignored;
  std::filesystem::remove(signatureFile, ignored);
  return false;
}

}  // namespace net
