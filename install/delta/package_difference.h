#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "install/delta/package_index.h"
#include "install/record/installed_files.h"
#include "zip/central_directory.h"

namespace install {

// What an installation of a package needs beyond what its folder holds.
struct PackageDifference {
  // The central directory's records (indexes into it) whose entries must be fetched: files that
  // are missing or whose content differs from the index's, folders that are missing.
  std::vector<std::size_t> wanted;
  // For each record, the index entry it is (indexes into PackageIndex::entries).
  std::vector<std::size_t> indexEntryOf;
  // What the finished installation records: every entry by its name, files with their hash.
  InstalledFiles installed;
};

struct PackageComparison {
  std::optional<PackageDifference> difference;
  std::string error;  // why the package cannot be installed by its difference
};

// Pairs the package's central directory with its index and compares the index with the files
// in `installDir` (ending in "/"). Every record must be an index entry (the same offset, stored
// name and compressed size) and every index entry a record, and no two entries may be extracted
// under one name; otherwise there is no difference (the whole package is then installed). A
// file's content hash comes from `previous` when the file is still as that record saw it, and is
// computed otherwise.
PackageComparison ComparePackage(const PackageIndex& index, const zip::CentralDirectory& directory,
                                 const std::string& installDir, const std::optional<InstalledFiles>& previous);

// The names `previous` lists that `installed` no longer has: what the new version drops and the
// previous installation put there. Files first, then folders, deepest first.
std::vector<InstalledFile> DroppedFiles(const InstalledFiles& previous, const InstalledFiles& installed);

}  // namespace install
