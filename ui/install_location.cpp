#include "ui/install_location.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <string>
#include <system_error>

#include "platform/folder_path.h"
#include "platform/known_folders.h"
#include "platform/root_only_folder.h"
#include "sys/format.h"

namespace ui {

std::string DefaultInstallBaseFrom(std::string path) {
  platform::AddTrailingSlash(path, platform::EmptyFolder::kStaysEmpty);
  return path;
}

std::string DefaultInstallBase() { return DefaultInstallBaseFrom(platform::LocalAppDataFolder().string()); }

std::string AppendProductFolder(std::string_view dir, std::string_view productDirName) {
  // Nothing is put between the two parts, so `dir` must already end in a separator: "/data/" and
  // "App" give "/data/App/". The explicit lengths are needed because a string_view need not end in
  // a null character.
  return sys::FormatText("%.*s%.*s/", static_cast<int>(dir.size()), dir.data(), static_cast<int>(productDirName.size()),
                         productDirName.data());
}

std::string ChosenFolderAsBase(std::string_view chosen) {
  std::string base(chosen);
  platform::AddTrailingSlash(base, platform::EmptyFolder::kBecomesRoot);
  return base;
}

std::string FormatFreeSpace(std::uint64_t n) {
  constexpr double kStep = 1.0 / 1024.0;
  const double bytes = static_cast<double>(n);
  // A value exactly on a limit stays in the smaller unit: 1,048,576 bytes is not above the MB
  // limit and prints as "1024.00 KB", while 1,536 bytes prints as "1.50 KB".
  if (n > 1'073'741'824ull) return sys::FormatText("%.2f GB", static_cast<double>(static_cast<float>(bytes * kStep * kStep * kStep)));
  if (n > 1'048'576ull) return sys::FormatText("%.2f MB", static_cast<double>(static_cast<float>(bytes * kStep * kStep)));
  if (n > 1024ull) return sys::FormatText("%.2f KB", static_cast<double>(static_cast<float>(bytes * kStep)));
  return sys::FormatText("%.2f B", static_cast<double>(static_cast<float>(bytes)));
}

std::optional<std::uint64_t> FreeBytesAvailable(const std::filesystem::path& folder) {
  // The install folder usually does not exist yet: ask about the nearest folder that does.
  std::filesystem::path probe = folder;
  std::error_code ec;
  while (!probe.empty() && !std::filesystem::is_directory(probe, ec)) {
    // The root is its own parent, so without this test the loop would never end there. A relative
    // path shrinks to an empty one instead, which the loop condition catches.
    if (probe == probe.parent_path()) return std::nullopt;
    probe = probe.parent_path();
  }
  if (probe.empty()) return std::nullopt;
  struct statvfs info {};
  if (statvfs(probe.c_str(), &info) != 0) return std::nullopt;
  // f_bavail leaves out blocks reserved for privileged users and is counted in f_frsize units.
  // Both are widened first so that the product is computed in 64 bits.
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::string FreeSpaceText(const std::filesystem::path& folder) {
  const auto bytes = FreeBytesAvailable(folder);
  return bytes ? FormatFreeSpace(*bytes) : std::string();
}

std::string SpaceMessage(const UiTexts& texts, std::string_view requiredSpace, std::string_view freeSpace) {
  const std::string shown = freeSpace.empty() ? texts.Get("space_unknown") : std::string(freeSpace);
  return texts.Format("space_message", {{"required", requiredSpace}, {"free", shown}});
}

namespace {

// Whether this user can make a folder inside `folder`: a short-lived probe folder is made and
// removed at once. Rights alone do not tell (root passes every rights check, yet cannot make a
// folder in /proc or on a read-only mount).
bool CanMakeFolderIn(const std::filesystem::path& folder) {
  // Adding an entry to a folder needs both write and search permission. This cheap test spares the
  // probe when they are missing.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  std::string probe = (folder / ".vantoria-probe-XXXXXX").string();
  // mkdtemp replaces the X's inside `probe` itself, so the rmdir below removes exactly the folder
  // made here.
  if (::mkdtemp(probe.data()) == nullptr) return false;
  ::rmdir(probe.c_str());
  return true;
}

}  // namespace

FolderProblem CheckInstallFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return FolderProblem::kNoFolder;
  if (!folder.is_absolute()) return FolderProblem::kNotAbsolute;
  // Walk up to the nearest part that exists; every missing part below it will be made there.
  std::filesystem::path probe = folder;
  // With only /opt present, "/opt/a/b" fails twice with ENOENT and the probe folder is then made
  // in /opt. A trailing separator merely costs one extra round.
  for (;;) {
    struct stat info {};
    if (::stat(probe.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return FolderProblem::kNotAFolder;
      return CanMakeFolderIn(probe) ? FolderProblem::kNone : FolderProblem::kNotWritable;
    }
    // A file in the middle of the path gives ENOTDIR. Climbing further would only hide that
    // reason.
    if (errno == ENOTDIR) return FolderProblem::kNotAFolder;
    // Only ENOENT means the part is still to be made. With another error, such as a denied search,
    // its state is unknown and the folder is refused.
    if (errno != ENOENT) return FolderProblem::kNotWritable;
    const std::filesystem::path parent = probe.parent_path();
    if (parent == probe) return FolderProblem::kNotWritable;
    probe = parent;
  }
}

FolderState InspectInstallFolder(const std::filesystem::path& folder, bool forEveryUser) {
  FolderState state;
  state.problem = CheckInstallFolder(folder);
  if (state.usable() && forEveryUser && !platform::OnlyRootCanChange(folder)) state.problem = FolderProblem::kOthersCanChange;
  state.freeSpace = FreeSpaceText(folder);
  return state;
}

std::string FolderProblemText(const UiTexts& texts, FolderProblem problem) {
  switch (problem) {
    case FolderProblem::kNone:
      return "";
    case FolderProblem::kNoFolder:
      return texts.Get("folder_none");
    case FolderProblem::kNotAbsolute:
    case FolderProblem::kNotAFolder:
      return texts.Get("folder_not_a_folder");
    case FolderProblem::kNotWritable:
      return texts.Get("folder_not_writable");
    case FolderProblem::kOthersCanChange:
      return texts.Get("folder_others_can_change");
  }
  return "";
}

}  // namespace ui
