#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "product/installer_profile.h"
#include "net/package_download.h"

namespace net {

// The publisher's signature of the package lies beside it: the package URL plus ".minisig".
std::string SignatureUrl(std::string_view packageUrl);

// Where the signature is kept while the package is checked: the package file plus ".minisig".
std::filesystem::path SignatureFilePath(const std::filesystem::path& packageFile);

// Fetches the signature of profile.packageUrl into `signatureFile` over the same verified HTTPS
// and through the same attempts as the package (options.resolvers and options.beforeAttempt;
// options.packageFile and options.reportFailure play no part). An answer that grows beyond
// `maximumSize` is abandoned. True when a non-empty file is there afterwards; reports nothing.
bool FetchPackageSignature(const product::InstallerProfile& profile, const std::filesystem::path& signatureFile,
                           std::uintmax_t maximumSize, const PackageDownloadOptions& options = {});

}  // namespace net
