/*
 * Fetches only the package entries that an installation folder lacks, or gives the reason why the
 * whole package is needed. Each step rests on the one before it: the signed comment yields the
 * index's hash, the index yields the place and hash of the central directory, and the two together
 * yield the entries to fetch. The index and the directory are each hashed before they are parsed.
 * A failure at any step leaves through Fallback, whose result has a reason and no delivery.
 */
#include "install/delta/difference_download.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "install/delta/index_trust.h"
#include "install/delta/package_difference.h"
#include "install/delta/package_index.h"
#include "install/delta/partial_package.h"
#include "net/file_fetch.h"
#include "net/range_plan.h"
#include "platform/read_file.h"
#include "zip/byte_source.h"

namespace install {
namespace {

// A central directory larger than this is not one of a package the installer can hold.
constexpr std::uint64_t kMaximumDirectorySize = 64 * 1024 * 1024;

DifferenceDownload Fallback(std::string reason) { return {std::nullopt, std::move(reason)}; }

// The index's text, fetched in one attempt on the kept connection; none when it did not come.
std::optional<std::string> FetchIndex(net::HttpClient& client, const std::string& url,
                                      const std::filesystem::path& file) {
  // The larger of the two counts is tested, so an announced size over the limit and a body that
  // grows past it both give false.
  const net::HttpClient::ProgressFunction bounded = [](std::int64_t total, std::int64_t received, double) {
    return std::max<std::int64_t>(total, received) <= static_cast<std::int64_t>(kMaximumPackageIndexSize);
  };
  const net::FetchPlan firstAttempt{{}, 1, net::RetryBackoff(), {}, {}, nullptr, /*keepConnection=*/true};
  std::string text;
  // The file is read only after a complete fetch, but it is unlinked either way: from here on the
  // index lives only in memory.
  const bool fetched = net::FetchFile(client, bounded, url, file, firstAttempt) &&
                       platform::ReadWholeFile(file, text) == platform::ReadStatus::kOk;
  ::unlink(file.c_str());
  if (!fetched) return std::nullopt;
  return text;
}

}  // namespace

std::string IndexUrl(std::string_view packageUrl) { return std::string(packageUrl) + ".index"; }

// Either file is enough. The error code keeps a missing or unreadable folder from throwing; it
// simply counts as no installation.
bool HoldsInstallation(const std::string& installDir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(installDir) / kInstalledFilesName, ec) ||
         std::filesystem::is_regular_file(std::filesystem::path(installDir) / "main.ini", ec);
}

// A package file left from an earlier run is removed first, so one cannot be mistaken for this
// run's result when nothing has to be fetched.
DifferenceDownload DownloadByDifference(net::HttpClient& client, const product::InstallerProfile& profile,
                                        const crypto::MinisignPublicKey& key, std::string_view signatureText,
                                        const std::string& installDir, const std::filesystem::path& packageFile,
                                        const net::HttpClient::ProgressFunction& progress) {
  ::unlink(packageFile.c_str());
  // 1. What the key vouches for, without the package.
  const TrustedIndexHash trusted = IndexHashSignedBy(key, signatureText);
  if (!trusted.hash) return Fallback(trusted.error);

  // 2. The index.
  std::filesystem::path indexFile = packageFile;
  // += extends the file name itself, where /= would add a path component: "p.zip" becomes
  // "p.zip.index" in the same folder.
  indexFile += ".index";
  const std::optional<std::string> indexText = FetchIndex(client, IndexUrl(profile.packageUrl), indexFile);
  if (!indexText) return Fallback("no entry index at " + IndexUrl(profile.packageUrl));
  if (!IndexMatches(*indexText, *trusted.hash)) return Fallback("the entry index is not the one that was signed");
  const PackageIndexParse parsed = ParsePackageIndex(*indexText);
  if (!parsed.index) return Fallback(parsed.error);
  const PackageIndex& index = *parsed.index;

  // 3. The central directory, the first range: a server that ignores ranges shows here, before
  // anything else is asked of it.
  const std::uint64_t directorySize = index.packageSize - index.directoryOffset;
  // The subtraction above cannot wrap, because ParsePackageIndex refuses a directory offset at or
  // past the package size. The limit is tested before the size is used to reserve memory.
  if (directorySize > kMaximumDirectorySize) return Fallback("the central directory is too large");
  std::string tail;
  tail.reserve(static_cast<std::size_t>(directorySize));
  // The last byte of a range is inclusive: with a package of 1000 bytes and a directory at 900,
  // this asks for bytes 900 to 999, which are the 100 of directorySize.
  const net::RangeResult tailFetch = client.FetchRange(
      {profile.packageUrl, index.directoryOffset, index.packageSize - 1, index.packageSize},
      [&tail](std::span<const std::uint8_t> bytes) {
        tail.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
      });
  if (tailFetch.outcome != net::RangeOutcome::kComplete) return Fallback(tailFetch.error);
  if (!IndexMatches(tail, index.directoryHash)) {
    return Fallback("the central directory does not match the entry index");
  }
  // The package size goes along with the tail because the directory's offsets count from the start
  // of the package, not from the start of this buffer.
  const zip::ByteSource tailSource = zip::ByteSource::FromMemoryTail(tail.data(), tail.size(), index.packageSize);
  const std::optional<zip::CentralDirectory> directory = zip::ReadCentralDirectory(tailSource);
  if (!directory) return Fallback("the package's central directory cannot be read");

  // 4. What the folder lacks.
  PackageComparison compared = ComparePackage(index, *directory, installDir, ReadInstalledFiles(installDir));
  if (!compared.difference) return Fallback(compared.error);
  PackageDifference& difference = *compared.difference;
  DifferenceDelivery delivery;
  delivery.installed = std::move(difference.installed);
  delivery.fetchedBytes = directorySize;
  // The folder already holds every entry. This is a success with fetchedEntries at 0, and it
  // returns before a writer exists, so no package file is made.
  if (difference.wanted.empty()) return {std::move(delivery), {}};

  // 5. The entries that differ, checked one by one on their way into the package file.
  std::vector<WantedEntry> wanted;
  std::vector<net::ByteRange> spans;
  // Each r is a record's position in the directory; indexEntryOf leads from it to the index entry
  // with the same span. ComparePackage has sorted the list by offset, so the spans come out in
  // package order.
  for (const std::size_t r : difference.wanted) {
    const IndexedEntry& entry = index.entries[difference.indexEntryOf[r]];
    wanted.push_back({entry, directory->records[r]});
    spans.push_back({entry.offset, entry.end() - 1});
  }
  std::string error;
  std::unique_ptr<PartialPackageWriter> writer =
      PartialPackageWriter::Create(packageFile, std::move(wanted), *directory, error);
  if (!writer) return Fallback(error);
  const std::vector<net::ByteRange> ranges = net::MergeRanges(std::move(spans));
  // Summed over the merged ranges, so bytes between entries that merging took in count as well,
  // just as they do in `received`.
  std::uint64_t total = 0;
  for (const net::ByteRange& range : ranges) total += range.size();
  std::uint64_t received = 0;
  for (const net::ByteRange& range : ranges) {
    // The callback gets a range in pieces; this is the package offset of the next piece, which
    // tells the writer where the bytes belong.
    std::uint64_t offset = range.first;
    const net::RangeResult fetched = client.FetchRange(
        {profile.packageUrl, range.first, range.last, index.packageSize}, [&](std::span<const std::uint8_t> bytes) {
          if (!writer->Take(offset, bytes)) return false;
          offset += bytes.size();
          received += bytes.size();
          return !progress || progress(static_cast<std::int64_t>(total), static_cast<std::int64_t>(received), 0.0);
        });
    if (fetched.outcome != net::RangeOutcome::kComplete) {
      // When the writer refused the bytes, its own error says why; the fetch's error serves only
      // when the writer has none.
      return Fallback(!writer->error().empty() ? writer->error() : fetched.error);
    }
  }
  if (!writer->Finish()) return Fallback(writer->error());
  delivery.fetchedEntries = difference.wanted.size();
  delivery.fetchedBytes += total;
  return {std::move(delivery), {}};
}

}  // namespace install
