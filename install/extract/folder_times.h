#pragma once

#include <string>
#include <vector>

#include "install/extract/output_folder.h"
#include "zip/zip_entry.h"

namespace install {

// The stored times of an archive's folder entries, given to the folders once everything has been
// written into them: each file made, renamed or moved in a folder sets the folder's modification
// time to the moment it happened.
class FolderTimes {
 public:
  // Entry `entry`, a folder, was made at `relative`.
  void Note(std::string relative, const zip::ZipEntry& entry);

  // Sets the noted times, in the order noted (a folder listed twice keeps the later entry's); best
  // effort, as for files. Setting a folder's times changes nothing in the folder above it.
  void Apply(const OutputFolder& folder) const;

 private:
  struct Noted {
    std::string relative;
    zip::FileTime access = 0;
    zip::FileTime write = 0;
  };
  std::vector<Noted> folders_;
};

}  // namespace install
