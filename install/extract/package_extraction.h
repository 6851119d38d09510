#pragma once

#include <filesystem>
#include <functional>

namespace install {

// Called after each entry of the first pass with the entry's index and the entry count.
using ExtractionProgress = std::function<void(int index, int count)>;

// What extraction takes from the machine, passed in so that tests can stand in for it.
struct ExtractionEnvironment {
  // Where replaced files finally go (the user's private temporary folder).
  std::filesystem::path tempFolder;
  // Records a path for deletion at the next restart; the result is not used.
  std::function<bool(const std::filesystem::path&)> scheduleDeleteAtReboot;
  // Moves a replaced file from the install folder to the temporary folder, never copying: across
  // volumes it fails and the file stays in the install folder. Empty: rename(2).
  std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> moveToTempFolder;
};

// Extracts every entry of the package archive into `installDir`.
//
// First pass, entry by entry: the file at the target is deleted and the entry extracted. When
// that fails for any reason (a folder stands where a file goes, the data is corrupt, ...), whatever
// stands at the target is moved to "<installDir><random><index>.del", from there to
// "<tempFolder><random><index>.del", which is scheduled for deletion at the next restart, and
// the entry is extracted once more. A file that comes out empty is noted, and `progress` hears of
// every entry. Second pass, when some came out empty: those entries (by exact name) are deleted
// and extracted again.
//
// Nothing is ever written, moved or deleted outside `installDir`: entry names are made safe and
// links inside the folder are never followed. An entry whose record cannot be read (a bad local
// header, a name too long) is skipped: what stands at its target stays. A package that cannot be
// opened extracts nothing and reports no progress.
void ExtractPackage(const std::filesystem::path& packageFile, const std::filesystem::path& installDir,
                    const ExtractionProgress& progress, const ExtractionEnvironment& environment);

}  // namespace install
