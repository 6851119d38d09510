#include "install/extract/folder_times.h"

#include "zip/entry_times.h"

namespace install {

void FolderTimes::Note(std::string relative, const zip::ZipEntry& entry) {
  folders_.push_back({std::move(relative), entry.accessTime, entry.writeTime});
}

void FolderTimes::Apply(const OutputFolder& folder) const {
  for (const Noted& noted : folders_) {
    const struct timespec times[2] = {zip::FileTimeToTimespec(noted.access), zip::FileTimeToTimespec(noted.write)};
    folder.SetTimes(noted.relative, times);
  }
}

}  // namespace install
