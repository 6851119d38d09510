#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "product/installer_profile.h"
#include "install/job/job_failure.h"
#include "install/trust/written_file_hash.h"
#include "net/http_client.h"
#include "net/package_download.h"

namespace install {

// What the package's download already did towards its check.
struct DeliveredPackage {
  // The signature's text, fetched ahead of the package (FetchSignatureAhead); none: the check
  // fetches it.
  std::optional<std::string> signature;
  // The package's hash taken while the download wrote it (WrittenFileHash); used only while it
  // still describes the package file, which is otherwise read once more.
  std::optional<HashedFile> hashed;
};

// Fetches the package's signature through `client` in one attempt, ahead of the package, which
// then reuses the connection (net::FetchSignatureAhead), and gives its text; no file is left.
// None when that attempt brought no signature (the check then goes through every attempt), and
// without a request when profile.publisherKey is no key (the check refuses everything then).
std::optional<std::string> FetchSignatureAhead(net::HttpClient& client, const product::InstallerProfile& profile,
                                               const std::filesystem::path& packageFile);

// Checks the delivered package against its publisher's signature: fetches packageUrl +
// ".minisig" (through the package's attempts, `attempts`) beside the package file, unless
// `delivered` holds it already, and verifies it with profile.publisherKey. Nothing when
// the key signed exactly this package and its trusted comment; otherwise kPackageNotTrusted with
// the reason (no signature, a malformed one, another key, a wrong signature, a changed trusted
// comment, a changed package, an unusable key in the profile). The signature file is gone
// afterwards either way; the package file is the caller's. Call it only when
// profile.publisherKey is set.
std::optional<JobFailure> CheckPackageSignature(const product::InstallerProfile& profile,
                                                const std::filesystem::path& packageFile,
                                                const net::PackageDownloadOptions& attempts = {},
                                                const DeliveredPackage& delivered = {});

}  // namespace install
