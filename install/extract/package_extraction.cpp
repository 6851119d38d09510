#include "install/extract/package_extraction.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "install/extract/discard_name.h"
#include "install/zip/output_folder.h"
#include "install/zip/zip_archive.h"
#include "platform/folder_path.h"

namespace install {
namespace {

std::string AsFolder(const std::filesystem::path& path) {
  std::string text = path.string();
  platform::AddTrailingSlash(text, platform::EmptyFolder::kBecomesRoot);
  return text;
}

int EntryCount(ZipArchive& archive) {
  ZipEntry count;
  return archive.GetEntry(-1, count) == ZipResult::kOk ? count.index : 0;
}

class Extraction {
 public:
  Extraction(const std::filesystem::path& installDir, const ExtractionEnvironment& environment)
      : environment_(environment),
        installDir_(AsFolder(installDir)),
        tempFolder_(AsFolder(environment.tempFolder)),
        folder_(OutputFolder::Open(installDir_)) {}

  void FirstPass(const std::filesystem::path& packageFile, const ExtractionProgress& progress) {
    ZipArchive archive = ZipArchive::OpenFile(packageFile);
    const int count = EntryCount(archive);
    // Every entry is taken in order: decoding the next ones can overlap with writing this one.
    archive.StartReadAhead();
    ZipEntry entry;
    for (int i = 0; i < count; ++i) {
      if (archive.GetEntry(i, entry) == ZipResult::kOk) {
        const std::string target = installDir_ + entry.name;
        folder_.RemoveFile(entry.name);
        if (archive.ExtractToFile(i, target, folder_) != ZipResult::kOk) {
          MoveAside(entry.name, i);
          archive.ExtractToFile(i, target, folder_);
        }
        if (folder_.RegularFileSize(entry.name) == 0u && retry_.insert(entry.name).second) {
          // Noted for the second pass; a name listed twice is extracted again all the same.
        }
      }
      if (progress) progress(i, count);
    }
    archive.Close();
  }

  void SecondPass(const std::filesystem::path& packageFile) {
    if (retry_.empty()) return;
    ZipArchive archive = ZipArchive::OpenFile(packageFile);
    const int count = EntryCount(archive);
    ZipEntry entry;
    for (int i = 0; i < count; ++i) {
      if (archive.GetEntry(i, entry) != ZipResult::kOk || !retry_.contains(entry.name)) continue;
      folder_.RemoveFile(entry.name);
      archive.ExtractToFile(i, installDir_ + entry.name, folder_);
    }
    archive.Close();
  }

 private:
  // Frees the target of entry `index` by moving whatever stands there out of the way: a running
  // program keeps its copy under the new name, and a folder in place of a file goes too.
  void MoveAside(const std::string& relative, int index) {
    const std::string firstName = DiscardName("", index);
    const std::string first = installDir_ + firstName;
    const std::string second = DiscardName(tempFolder_, index);
    folder_.MoveToRoot(relative, firstName);
    if (environment_.moveToTempFolder) {
      environment_.moveToTempFolder(first, second);
    } else {
      std::rename(first.c_str(), second.c_str());
    }
    if (environment_.scheduleDeleteAtReboot) environment_.scheduleDeleteAtReboot(second);
  }

  const ExtractionEnvironment& environment_;
  const std::string installDir_;
  const std::string tempFolder_;
  const OutputFolder folder_;
  std::unordered_set<std::string> retry_;
};

}  // namespace

void ExtractPackage(const std::filesystem::path& packageFile, const std::filesystem::path& installDir,
                    const ExtractionProgress& progress, const ExtractionEnvironment& environment) {
  Extraction extraction(installDir, environment);
  extraction.FirstPass(packageFile, progress);
  extraction.SecondPass(packageFile);
}

}  // namespace install
