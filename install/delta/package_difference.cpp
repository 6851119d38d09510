/*
 * Decides which package entries have to be fetched, by pairing the central directory with the
 * index and then looking at the folder. Cheap evidence comes first: the file's kind and size, then
 * the previous record, and only what is still open is hashed. DroppedFiles works the other way
 * round, finding what the previous installation had and the new one lacks.
 */
#include "install/delta/package_difference.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "install/delta/file_hashes.h"
#include "zip/entry_loader.h"
#include "zip/entry_name.h"

namespace install {
namespace {

PackageComparison NoDifference(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

PackageComparison ComparePackage(const PackageIndex& index, const zip::CentralDirectory& directory,
                                 const std::string& installDir, const std::optional<InstalledFiles>& previous) {
  // 1. Every record is an index entry and every index entry a record.
  std::unordered_map<std::uint64_t, std::size_t> entryAt;
  for (std::size_t i = 0; i < index.entries.size(); ++i) entryAt.emplace(index.entries[i].offset, i);
  // With equal counts, and no index entry paired twice below, the pairing is one to one; no
  // separate search for leftover index entries is needed.
  if (directory.records.size() != index.entries.size()) {
    return NoDifference("the package has " + std::to_string(directory.records.size()) + " entries, its index " +
                        std::to_string(index.entries.size()));
  }
  PackageDifference difference;
  std::vector<bool> paired(index.entries.size(), false);
  for (const zip::CentralRecord& record : directory.records) {
    const auto found = entryAt.find(record.localHeaderOffset);
    if (found == entryAt.end() || paired[found->second]) {
      return NoDifference("no index entry lies where " + std::string(directory.Name(record)) + " does");
    }
    const IndexedEntry& entry = index.entries[found->second];
    if (entry.storedName != directory.Name(record) || entry.compressedSize != record.compressedSize) {
      return NoDifference("the index does not describe " + std::string(directory.Name(record)) +
                          " as the package does");
    }
    paired[found->second] = true;
    // Pushed once per record in directory order, so indexEntryOf[r] belongs to records[r] from
    // here on.
    difference.indexEntryOf.push_back(found->second);
  }

  // 2. The name each entry is extracted under, and what lies there now.
  std::unordered_map<std::string, const InstalledFile*> recorded;
  if (previous) {
    for (const InstalledFile& file : previous->files) recorded.emplace(file.name, &file);
  }
  std::unordered_set<std::string> names;
  std::vector<std::size_t> toHash;
  std::vector<std::filesystem::path> hashPaths;
  for (std::size_t r = 0; r < directory.records.size(); ++r) {
    const zip::CentralRecord& record = directory.records[r];
    const IndexedEntry& entry = index.entries[difference.indexEntryOf[r]];
    const std::optional<std::string> name = zip::MakeEntryName(directory.PathName(record));
    if (!name || name->empty()) return NoDifference("an entry has a name that is not extracted");
    // Compared after MakeEntryName, since two different stored names could end up as the same path
    // and one would overwrite the other.
    if (!names.insert(*name).second) return NoDifference("two entries are extracted as " + *name);

    InstalledFile installed;
    installed.name = *name;
    installed.folder = zip::IsFolderRecord(directory, record);
    if (!installed.folder) installed.contentHash = entry.contentHash;
    difference.installed.files.push_back(installed);

    const std::string path = installDir + *name;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the place of a file or folder counts as
    // not being one, and the entry is wanted.
    const bool present = ::lstat(path.c_str(), &st) == 0;
    if (installed.folder) {
      if (!present || !S_ISDIR(st.st_mode)) difference.wanted.push_back(r);
      continue;
    }
    // A different size already proves different content, which spares hashing the file.
    if (!present || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != record.uncompressedSize) {
      difference.wanted.push_back(r);
      continue;
    }
    const auto seen = recorded.find(*name);
    // The recorded hash stands in for reading the file only while Unchanged holds. A file with no
    // record, no recorded hash or a later change goes on to be hashed.
    if (seen != recorded.end() && seen->second->contentHash && seen->second->Unchanged(path)) {
      if (*seen->second->contentHash != entry.contentHash) difference.wanted.push_back(r);
      continue;
    }
    toHash.push_back(r);
    hashPaths.emplace_back(path);
  }

  // 3. The files the record cannot vouch for are hashed.
  const std::vector<std::optional<crypto::Blake2b512Digest>> hashes = HashFiles(hashPaths);
  for (std::size_t i = 0; i < toHash.size(); ++i) {
    const std::size_t r = toHash[i];
    // hashes[i] belongs to toHash[i], as both lists were filled together. A file that could not be
    // read has no hash and is fetched again.
    if (!hashes[i] || *hashes[i] != index.entries[difference.indexEntryOf[r]].contentHash) {
      difference.wanted.push_back(r);
    }
  }
  // Fetched in the order they lie in the package.
  std::sort(difference.wanted.begin(), difference.wanted.end(), [&](std::size_t a, std::size_t b) {
    return directory.records[a].localHeaderOffset < directory.records[b].localHeaderOffset;
  });
  return {std::move(difference), {}};
}

// Names are compared exactly as recorded; a file whose content changed but whose name stayed is
// not dropped.
std::vector<InstalledFile> DroppedFiles(const InstalledFiles& previous, const InstalledFiles& installed) {
  std::unordered_set<std::string> kept;
  for (const InstalledFile& file : installed.files) kept.insert(file.name);
  std::vector<InstalledFile> dropped;
  for (const InstalledFile& file : previous.files) {
    if (!kept.contains(file.name)) dropped.push_back(file);
  }
  // Files before folders, and a folder before the folder that holds it.
  std::stable_sort(dropped.begin(), dropped.end(), [](const InstalledFile& a, const InstalledFile& b) {
    if (a.folder != b.folder) return !a.folder;
    // A folder's name is longer than that of the folder holding it, so sorting by length puts
    // "a/b/" (4) before "a/" (2). Each folder can then be empty by the time its turn comes.
    return a.folder && a.name.size() > b.name.size();
  });
  return dropped;
}

}  // namespace install
