#include "net/package_signature.h"

#include <algorithm>

#include "net/file_fetch.h"

namespace net {

std::string SignatureUrl(std::string_view packageUrl) { return std::string(packageUrl) + ".minisig"; }

std::filesystem::path SignatureFilePath(const std::filesystem::path& packageFile) {
  std::filesystem::path file = packageFile;
  file += ".minisig";
  return file;
}

bool FetchPackageSignature(const product::InstallerProfile& profile, const std::filesystem::path& signatureFile,
                           std::uintmax_t maximumSize, const PackageDownloadOptions& options) {
  // An empty URL stays empty, so that no attempt reaches the network (as for the package).
  const std::string url = profile.packageUrl.empty() ? std::string() : SignatureUrl(profile.packageUrl);
  // The progress bar belongs to the package; this only stops an answer that is no signature.
  const HttpClient::ProgressFunction bounded = [maximumSize](std::int64_t total, std::int64_t received, double) {
    return static_cast<std::uintmax_t>(std::max<std::int64_t>(total, 0)) <= maximumSize &&
           static_cast<std::uintmax_t>(std::max<std::int64_t>(received, 0)) <= maximumSize;
  };
  HttpClient client(profile);
  FetchPlan plan{options.resolvers, 1, options.backoff, options.beforeAttempt, options.afterAttempt};
  return FetchFile(client, bounded, url, signatureFile, plan);
}

}  // namespace net
