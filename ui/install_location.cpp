#include "ui/install_location.h"

#include <sys/statvfs.h>

#include <string>
#include <system_error>

#include "platform/folder_path.h"
#include "platform/known_folders.h"
#include "sys/format.h"

namespace ui {

std::string DefaultInstallBaseFrom(std::string path) {
  platform::AddTrailingSlash(path, platform::EmptyFolder::kStaysEmpty);
  if (std::size_t at = path.rfind("Local"); at != std::string::npos) path.replace(at, 5, "Roaming");
  return path;
}

std::string DefaultInstallBase() { return DefaultInstallBaseFrom(platform::LocalAppDataFolder().string()); }

std::string AppendProductFolder(std::string_view dir, std::string_view productDirName) {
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
    if (probe == probe.parent_path()) return std::nullopt;
    probe = probe.parent_path();
  }
  if (probe.empty()) return std::nullopt;
  struct statvfs info {};
  if (statvfs(probe.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::string FreeSpaceText(const std::filesystem::path& folder) {
  std::optional<std::uint64_t> bytes = FreeBytesAvailable(folder);
  return bytes ? FormatFreeSpace(*bytes) : std::string("未知");
}

std::string SpaceMessage(std::string_view requiredSpace, std::string_view freeSpace) {
  return sys::FormatText("所需空间：%.*s 可用空间：%.*s", static_cast<int>(requiredSpace.size()), requiredSpace.data(),
                         static_cast<int>(freeSpace.size()), freeSpace.data());
}

}  // namespace ui
