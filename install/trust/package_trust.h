#pragma once

#include <filesystem>
#include <optional>

#include "product/installer_profile.h"
#include "install/job/job_failure.h"
#include "install/trust/growing_file_hash.h"
#include "net/package_download.h"

namespace install {

// Checks the delivered package against its publisher's signature: fetches packageUrl +
// ".minisig" (through the package's attempts, `attempts`) beside the package file and verifies
// it with profile.publisherKey. Nothing when the key signed exactly this package and its trusted
// comment; otherwise kPackageNotTrusted with the reason (no signature, a malformed one, another
// key, a wrong signature, a changed trusted comment, a changed package, an unusable key in the
// profile). The signature file is gone afterwards either way; the package file is the caller's.
//
// `hashedWhileWritten`, when given, is the package's hash taken while the download wrote it
// (GrowingFileHash); it is used only while it still describes the package file, which is
// otherwise read once more. Call it only when profile.publisherKey is set.
std::optional<JobFailure> CheckPackageSignature(const product::InstallerProfile& profile,
                                                const std::filesystem::path& packageFile,
                                                const net::PackageDownloadOptions& attempts = {},
                                                const HashedFile* hashedWhileWritten = nullptr);

}  // namespace install
