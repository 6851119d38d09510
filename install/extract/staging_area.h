#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/extract/output_folder.h"

namespace install {

// The first half of an all-or-nothing installation: a folder of the installer's own directly in
// the install folder, ".vtz-staging/", into which every entry is written and verified before a
// single file of the installation is touched. Being inside the install folder it lies on the
// install folder's file system, so the commit (install_commit.h) only ever renames.
//
// Entries are written flat, each under StagedName(index) in folder(): whatever the entry's path,
// nothing below the install folder is created while staging. Add() records where a staged entry
// belongs; the commit takes the records in order, the last one for a path winning (the same
// stored name twice is an update of the same file).
//
// A staging area that is neither committed nor kept is removed, with all it holds, when the
// object goes (or by Discard()): a failure before the commit leaves the install folder exactly
// as it was. Whatever an earlier run left in the staging folder is removed when it is created.
//
// Use:
//   StagingArea staging = StagingArea::Create(installFolder);
//   EntryWriter writer(archive, staging.folder());
//   writer.Write(i, entry, StagingArea::StagedName(i));   // verified (size, CRC-32) and timed
//   staging.Add(i, canonicalPath, isFolder);
//   ...
//   CommitStaged(staging, installFolder, options);        // install_commit.h
class StagingArea {
 public:
  static constexpr std::string_view kFolderName = ".vtz-staging";

  // One staged entry: `staged` in folder(), bound for `target` below the install folder
  // (canonical: names joined with "/", see OutputFolder::CanonicalPath).
  struct Item {
    int index = 0;
    std::string staged;
    std::string target;
    bool isFolder = false;
    mode_t mode = 0755;  // a folder's
    // A file written while the package arrived is staged under StreamedName(*streamedAt), the
    // offset of its local header, and its inode is known from its writing (0: asked when needed).
    std::optional<std::uint64_t> streamedAt;
    std::uint64_t inode = 0;
  };

  StagingArea() = default;
  ~StagingArea();
  StagingArea(StagingArea&& other) noexcept;
  StagingArea& operator=(StagingArea&& other) noexcept;
  StagingArea(const StagingArea&) = delete;
  StagingArea& operator=(const StagingArea&) = delete;

  // Makes "<installFolder>/.vtz-staging/" afresh (an earlier one is removed first). Check IsOpen().
  static StagingArea Create(const OutputFolder& installFolder);

  bool IsOpen() const { return folder_.IsOpen(); }
  // Where entries are written, under StagedName(); links below it are never followed.
  const OutputFolder& folder() const { return folder_; }

  // The name entry `index` is staged under: "e<index>".
  static std::string StagedName(int index);
  // The name of a file written while the package arrived, by the offset of its local header:
  // "s<offset>" in folder StreamedFolder(StreamedFolderOf(offset)) of the staging folder, one of
  // kStreamedFolders. Spread over folders, thousands of files are made faster than in one
  // folder, and threads that link them into place and unname them do not wait for one another.
  static std::string StreamedName(std::uint64_t headerOffset);
  static constexpr unsigned kStreamedFolders = 16;
  static unsigned StreamedFolderOf(std::uint64_t headerOffset);
  static std::string StreamedFolder(unsigned number);  // "b<number>"
  // Where journals of an earlier version name such a file: "s<offset>" directly in the staging
  // folder.
  static std::string FlatStreamedName(std::uint64_t headerOffset);

  // Records that the verified entry written under StagedName(index) goes to `target`. A folder
  // entry stages nothing: its folder (with `mode`) is made by the commit.
  void Add(int index, std::string target, bool isFolder, mode_t mode = 0755);
  // The same for a file staged while the package arrived: under StreamedName(headerOffset), its
  // inode `inode`.
  void AddStreamed(int index, std::uint64_t headerOffset, std::uint64_t inode, std::string target);

  // The records to commit: one per target, the last recorded, in the order of their entries.
  std::vector<Item> Items() const;

  // Removes the staging folder and all it holds. Also done by the destructor unless Release()d.
  void Discard();
  // The commit has taken over: the folder is no longer removed when the object goes.
  void Release() { released_ = true; }

  // Removes "<installDir>/.vtz-staging/" with all it holds (links are removed, never followed).
  // True when none is left.
  static bool RemoveAt(const std::filesystem::path& installDir);

 private:
  OutputFolder folder_;
  std::filesystem::path path_;
  std::vector<Item> items_;
  bool released_ = false;
};

}  // namespace install
