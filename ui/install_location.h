#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The folder under which the product folder is made by default: the local application-data
// folder with a trailing separator, its last "Local" turned into "Roaming" (on Linux the data
// folder has no such segment, so it stays as it is).
std::string DefaultInstallBase();
std::string DefaultInstallBaseFrom(std::string localAppData);

// `dir` followed by the product folder and a separator.
std::string AppendProductFolder(std::string_view dir, std::string_view productDirName);

// A folder chosen in the folder dialog as the new base: a separator is added only when missing.
std::string ChosenFolderAsBase(std::string_view chosen);

// "0.00 B", "1.00 KB", "1024.00 MB", "114.98 GB" ...: units chosen by strict comparison, the
// quotient taken through single precision before it is printed with two decimals.
std::string FormatFreeSpace(std::uint64_t bytesAvailable);

// Bytes available to the user on the volume that holds `folder` (or its nearest existing parent).
std::optional<std::uint64_t> FreeBytesAvailable(const std::filesystem::path& folder);

// The text shown for the free space of `folder`; "未知" when the volume cannot be queried.
std::string FreeSpaceText(const std::filesystem::path& folder);

// "所需空间：<required> 可用空间：<free>".
std::string SpaceMessage(std::string_view requiredSpace, std::string_view freeSpace);

}  // namespace ui
