#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace install {

// The commit's journal: what a commit will rename, written before its first rename, so that the
// next start can complete it (install_commit.h). A small text file in the install folder:
//
//   vantoria-commit 1
//   registration <byte count>
//   <bytes>
//   M <byte count>
//   <a folder the commit makes>
//   ...
//   <F or D> <entry index> <inode of the staged file, or the folder's mode> <byte count>
//   <target>
//   B <entry index> <inode of the staged file> <offset of its local header> <byte count>
//   <target>
//   ...
//   end <CRC-32 of everything before this line, 8 hex digits>
//
// Counted fields hold any bytes (a line end in an entry's name included). A journal whose check
// fails, or that is cut short, reads as nothing: it can only be one whose write was interrupted
// before it was renamed into place, which the atomic write rules out, or one changed by hand.
struct CommitJournal {
  static constexpr std::string_view kFileName = ".vtz-journal";

  struct Item {
    bool isFolder = false;
    int index = 0;
    std::uint64_t inode = 0;  // of the staged file; for a folder, its mode
    std::string target;       // canonical path below the install folder
    // A file staged while the package arrived ("B"): the offset of its local header, which
    // names its staged file (StagingArea::StreamedName).
    std::optional<std::uint64_t> streamedAt;
    // Read from an "S" line, which an earlier version wrote: the staged file is named by
    // StagingArea::FlatStreamedName instead.
    bool streamedFlat = false;
  };

  std::string registration;
  // The folders the commit makes (canonical paths, each after those above it): an undo at the
  // next start removes them again. Journals of earlier versions have none.
  std::vector<std::string> madeFolders;
  std::vector<Item> items;

  std::string Encode() const;
  static std::optional<CommitJournal> Decode(std::string_view text);

  // Written atomically and durably (see platform::WriteFileAtomically).
  bool WriteTo(const std::filesystem::path& installDir) const;
  // Nothing when there is no journal or it cannot be read (see above).
  static std::optional<CommitJournal> ReadFrom(const std::filesystem::path& installDir);
  // Removes the journal and flushes its folder. True when none is left.
  static bool RemoveFrom(const std::filesystem::path& installDir);
  static bool ExistsIn(const std::filesystem::path& installDir);
};

}  // namespace install
