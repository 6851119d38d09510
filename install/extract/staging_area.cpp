/*
 * Keeps the staging folder and the records of where its entries go. Create clears away an earlier
 * folder before making its own, Add and AddStreamed then record entries, and Items returns them
 * without the superseded ones. Ownership rests on released_: while it is false, destroying or
 * assigning over the object removes the folder it made.
 */
#include "install/extract/staging_area.h"

#include <system_error>
#include <unordered_map>
#include <utility>

namespace install {

StagingArea::~StagingArea() {
  if (!released_) Discard();
}

// The source is marked released, so its destructor leaves the folder to the new owner.
StagingArea::StagingArea(StagingArea&& other) noexcept
    : folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      items_(std::move(other.items_)),
      released_(std::exchange(other.released_, true)) {}

StagingArea& StagingArea::operator=(StagingArea&& other) noexcept {
  if (this != &other) {
    if (!released_) Discard();
    folder_ = std::move(other.folder_);
    path_ = std::move(other.path_);
    items_ = std::move(other.items_);
    released_ = std::exchange(other.released_, true);
  }
  return *this;
}

StagingArea StagingArea::Create(const OutputFolder& installFolder) {
  StagingArea staging;
  if (!installFolder.IsOpen()) return staging;
  const std::filesystem::path installDir = installFolder.path();
  // When a leftover cannot be removed, the caller gets a closed area, whose empty path_ makes
  // Discard touch nothing on disk.
  if (!RemoveAt(installDir)) return staging;
  // Made here, not by OutputFolder::Open, so that a link an earlier run's folder was replaced by
  // is never followed: the folder must be new, and opened without following.
  if (!installFolder.MakeFolders(kFolderName, 0700)) return staging;
  staging.path_ = installDir / kFolderName;
  // path_ is already set, so if this open fails the destructor still removes the folder just made.
  staging.folder_ = OutputFolder::Open(staging.path_, OutputFolder::Links::kNeverFollow, OutputFolder::Leftovers::kKeep);
  staging.released_ = false;
  return staging;
}

std::string StagingArea::StagedName(int index) {
  std::string name = std::to_string(index);
  name.insert(name.begin(), 'e');  // not "e" + ...: GCC 12 warns wrongly about that at -O3
  return name;
}

std::string StagingArea::FlatStreamedName(std::uint64_t headerOffset) {
  std::string name = std::to_string(headerOffset);
  name.insert(name.begin(), 's');  // as above
  return name;
}

unsigned StagingArea::StreamedFolderOf(std::uint64_t headerOffset) {
  // Neighbouring entries, which two decoding threads write at the same time, land apart.
  const std::uint64_t mixed = headerOffset * 0x9E3779B97F4A7C15ULL;
  // The product wraps at 64 bits and its upper half picks the folder: offset 0 gives "b0/s0",
  // offset 1 "b9/s1". The result depends on the offset alone, which lets AddStreamed rebuild the
  // name from it.
  return static_cast<unsigned>((mixed >> 32) % kStreamedFolders);
}

std::string StagingArea::StreamedFolder(unsigned number) {
  std::string name = std::to_string(number);
  name.insert(name.begin(), 'b');  // as above
  return name;
}

std::string StagingArea::StreamedName(std::uint64_t headerOffset) {
  return StreamedFolder(StreamedFolderOf(headerOffset)) + "/" + FlatStreamedName(headerOffset);
}

void StagingArea::Add(int index, std::string target, bool isFolder, mode_t mode) {
  items_.push_back({index, isFolder ? std::string() : StagedName(index), std::move(target), isFolder, mode, {}, 0});
}

void StagingArea::AddStreamed(int index, std::uint64_t headerOffset, std::uint64_t inode, std::string target) {
  items_.push_back({index, StreamedName(headerOffset), std::move(target), false, 0, headerOffset, inode});
}

std::vector<StagingArea::Item> StagingArea::Items() const {
  std::unordered_map<std::string_view, std::size_t> last;
  // The keys are views into items_, which must not change while the map is used. Targets a, b, a
  // leave a at 2 and b at 1, so record 0 is dropped.
  for (std::size_t i = 0; i < items_.size(); ++i) last[items_[i].target] = i;
  std::vector<Item> items;
  items.reserve(last.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (last[items_[i].target] == i) items.push_back(items_[i]);
  }
  return items;
}

void StagingArea::Discard() {
  released_ = true;
  if (path_.empty()) return;
  folder_ = OutputFolder();
  RemoveAt(path_.parent_path());
  items_.clear();
}

bool StagingArea::RemoveAt(const std::filesystem::path& installDir) {
  std::error_code error;
  // remove_all removes links themselves and never walks through them.
  std::filesystem::remove_all(installDir / kFolderName, error);
  // A missing folder is no error to remove_all, so a first run gets true.
  return !error;
}

}  // namespace install
