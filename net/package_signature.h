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
// and through the same attempts as the package (options.resolvers, options.backoff,
// options.beforeAttempt, options.afterAttempt and options.stop; the other options play no part).
// An answer that grows beyond `maximumSize` is abandoned. Present when a non-empty file is there
// afterwards; reports nothing.
FetchResult FetchPackageSignature(const product::InstallerProfile& profile, const std::filesystem::path& signatureFile,
                           std::uintmax_t maximumSize, const PackageDownloadOptions& options = {});

// The first of those attempts alone, through `client`, ahead of the package: the package's
// download then reuses the connection (PackageDownloadOptions::client) instead of a second
// connection and TLS handshake for the signature afterwards. True when the signature is in
// `signatureFile`; otherwise nothing is there, and FetchPackageSignature can still go through
// every attempt once the package is in.
bool FetchSignatureAhead(HttpClient& client, const product::InstallerProfile& profile,
                         const std::filesystem::path& signatureFile, std::uintmax_t maximumSize);

}  // namespace net
