#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/minisign_key.h"
#include "install/record/installed_files.h"
#include "net/http_client.h"
#include "product/installer_profile.h"

namespace install {

// The entry index lies beside the package: the package URL plus ".index".
std::string IndexUrl(std::string_view packageUrl);

// True when `installDir` (ending in "/") holds an installation of the product: its install
// record or the record of its files.
bool HoldsInstallation(const std::string& installDir);

// What a download by the difference brought.
struct DifferenceDelivery {
  // Entries fetched into the package file; 0 when the folder already held every entry (no file
  // is written then).
  std::size_t fetchedEntries = 0;
  std::uint64_t fetchedBytes = 0;  // range bytes, the central directory's included
  // What the finished installation records.
  InstalledFiles installed;
};

struct DifferenceDownload {
  std::optional<DifferenceDelivery> delivery;
  std::string fallbackReason;  // why the whole package is needed instead
};

// Fetches, through `client` (whose last request, the signature's, kept its connection open),
// only the entries of the package that `installDir` lacks, checked by the publisher's key:
//   1. the signature's trusted comment must be signed by `key` and carry the index hash;
//   2. the index (packageUrl + ".index") must hash to it;
//   3. the central directory, fetched as a range, must hash to what the index says, and every
//      entry of it must be an index entry and the other way round;
//   4. the folder's files are compared with the index (ComparePackage);
//   5. the entries that differ are fetched with range requests (nearby ones merged, one
//      connection), each checked against its hash in the index before it is written into
//      `packageFile`, a ZIP archive of those entries alone (PartialPackageWriter).
// `progress` counts the bytes of step 5. Any failure gives a reason instead and leaves no
// package file: the caller then fetches the whole package, whose checks are its own.
DifferenceDownload DownloadByDifference(net::HttpClient& client, const product::InstallerProfile& profile,
                                        const crypto::MinisignPublicKey& key, std::string_view signatureText,
                                        const std::string& installDir, const std::filesystem::path& packageFile,
                                        const net::HttpClient::ProgressFunction& progress);

}  // namespace install
