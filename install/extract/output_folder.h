#pragma once

#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/unique_fd.h"

namespace install {

// A folder that extraction writes into, and the only way it touches what lies below it.
//
// Paths below the root are walked one name at a time from a descriptor of the root, with
// openat(O_NOFOLLOW): a symbolic link found inside the tree (at a target or at any folder above
// it) is never followed, so no entry, however it is named and whatever the tree already holds,
// can make a write, a deletion or a move land outside the root. Names may use "/" and "\" as
// separators; empty and "." names are skipped, and a ".." name refuses the whole path.
class OutputFolder {
 public:
  enum class Links {
    kNeverFollow,  // the extraction root: nothing below it is trusted
    kFollow,       // a caller's own explicit path: folders are followed as the system does
  };

  // What to do with temporary files (TemporaryName) that an earlier run left behind when it was
  // killed while writing.
  enum class Leftovers {
    kKeep,
    // Removed from each folder the first time a file is written into it (and from the root when
    // it opens): only one writer works in a tree at a time, so any such name is a leftover.
    kRemove,
  };

  OutputFolder() = default;

  // Opens `root` (links in the root path itself are followed: the caller chose it), creating it
  // and its parents when missing. Check IsOpen().
  static OutputFolder Open(const std::filesystem::path& root, Links links = Links::kNeverFollow,
                           Leftovers leftovers = Leftovers::kKeep);

  bool IsOpen() const { return root_.valid(); }
  int fd() const { return root_.get(); }
  // The root path as given, ending in "/".
  const std::string& path() const { return path_; }

  // The part of `target` below the root, when `target` starts with path().
  std::optional<std::string_view> RelativePart(std::string_view target) const;

  // The folder holding `relative` and its last name. With `create`, missing folders are made
  // (mode 0755), and with Leftovers::kRemove the folder's leftovers are removed the first time.
  // Nothing when a name is a link, a file, "..", or missing.
  //
  // The last folder walked stays open, so that the entries of one folder (and the several steps
  // taken for each) do not walk the same names again; MoveToRoot forgets it, since a move may
  // carry that folder elsewhere.
  struct Parent {
    std::shared_ptr<const platform::UniqueFd> owned;  // empty when the parent is the root itself
    int fd = -1;
    std::string leaf;
  };
  std::optional<Parent> OpenParent(std::string_view relative, bool create) const;

  // Makes `relative` and every missing folder above it; the last one gets `mode`. True when a
  // folder (not a link to one) stands there afterwards.
  bool MakeFolders(std::string_view relative, mode_t mode) const;

  // Removes the file (or link) at `relative`; never a folder.
  bool RemoveFile(std::string_view relative) const;

  // Gives whatever stands at `relative` (a link itself, never what it points to) these access
  // and modification times.
  bool SetTimes(std::string_view relative, const struct timespec (&times)[2]) const;

  // Size of the regular file at `relative`; nothing when there is none (a folder, a link).
  std::optional<std::uint64_t> RegularFileSize(std::string_view relative) const;

  // Forgets the folder OpenParent walked last: for a caller that moved a folder by itself.
  void ForgetLastParent() const;

  // Moves whatever stands at `relative` to `name` directly in the root, on the same volume.
  bool MoveToRoot(std::string_view relative, const std::string& name) const;
  // The way back: `name` in the root to `relative`, where nothing may stand.
  bool MoveFromRoot(const std::string& name, std::string_view relative) const;

  // A fresh name for a temporary file in a folder of this tree: hidden, unlikely to collide
  // (callers still create it with O_EXCL), and recognisable: ".vtz-<16 hex digits>.part". Safe to
  // call from several threads at once.
  std::string TemporaryName() const;
  static bool IsTemporaryName(std::string_view name);

  // `relative` as the path it names below the root: its names joined with "/", without empty and
  // "." names, so that "a\b", "a//b" and "./a/b" all give "a/b". Nothing when a ".." name appears.
  static std::optional<std::string> CanonicalPath(std::string_view relative);

 private:
  platform::UniqueFd root_;
  std::string path_;
  Links links_ = Links::kNeverFollow;
  Leftovers leftovers_ = Leftovers::kKeep;
  std::unique_ptr<std::atomic<std::uint64_t>> tempCounter_;
  // Folders (names below the root joined with "/") already cleared of leftovers, or made afresh.
  mutable std::unordered_set<std::string> cleared_;
  // The folder OpenParent walked last: its names below the root joined with "/", and its descriptor.
  mutable std::string lastParentNames_;
  mutable std::shared_ptr<const platform::UniqueFd> lastParent_;
};

}  // namespace install
