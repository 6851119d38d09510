#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ui/ui_texts.h"

namespace ui {

// The folder under which the product folder is made by default: the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share) with a trailing separator. The "Local" -> "Roaming" rule
// of the Windows profile layout has no meaning for these paths and is not applied: a home folder
// such as /home/LocalAdmin stays as it is.
//
// When no data folder can be found (no absolute $XDG_DATA_HOME, no home folder in $HOME or the
// user database), the result is empty: the installer then has no default folder, says so on the
// custom page and installs nothing until the user has chosen one. It never falls back to "/".
std::string DefaultInstallBase();
std::string DefaultInstallBaseFrom(std::string dataFolder);

// `dir` followed by the product folder and a separator.
std::string AppendProductFolder(std::string_view dir, std::string_view productDirName);

// A folder chosen in the folder dialog as the new base: a separator is added only when missing.
std::string ChosenFolderAsBase(std::string_view chosen);

// "0.00 B", "1.00 KB", "1024.00 MB", "114.98 GB" ...: units chosen by strict comparison, the
// quotient taken through single precision before it is printed with two decimals.
std::string FormatFreeSpace(std::uint64_t bytesAvailable);

// Bytes available to the user on the volume that holds `folder` (or its nearest existing parent).
std::optional<std::uint64_t> FreeBytesAvailable(const std::filesystem::path& folder);

// The text shown for the free space of `folder`; empty when the volume cannot be queried.
std::string FreeSpaceText(const std::filesystem::path& folder);

// The custom page's space line, "所需空间：<required> 可用空间：<free>" in Chinese; an empty
// `freeSpace` (the volume could not be queried) shows as unknown ("未知").
std::string SpaceMessage(const UiTexts& texts, std::string_view requiredSpace, std::string_view freeSpace);

// Whether an installation can go into a folder, judged before any job starts.
enum class FolderProblem {
  kNone,
  kNoFolder,      // no folder is known (no default could be found, none chosen)
  kNotAbsolute,   // a relative path: it would depend on the current folder
  kNotAFolder,    // the folder, or a folder on the way to it, is a file
  kNotWritable,   // it, or the nearest existing folder above it, cannot be written by this user
  kOthersCanChange,  // an installation for every user, into a folder another user could change
};

// What the custom page shows about the install folder.
struct FolderState {
  FolderProblem problem = FolderProblem::kNone;
  std::string freeSpace;  // FreeSpaceText of the folder (empty: unknown)
  bool usable() const { return problem == FolderProblem::kNone; }
};

// Checks that `folder` exists as a folder this user can write, or can be made: every part of it
// that exists is a folder, and a folder can be made in the nearest existing one (a probe folder
// is made there and removed at once; nothing else is written). May block (it asks the file
// system): never call it on the UI thread.
FolderProblem CheckInstallFolder(const std::filesystem::path& folder);

// CheckInstallFolder and FreeSpaceText together. With `forEveryUser` (root installs for every
// user) a folder that another user could change (platform::OnlyRootCanChange) is refused too.
FolderState InspectInstallFolder(const std::filesystem::path& folder, bool forEveryUser = false);

// The line the custom page shows for a refused folder ("" for kNone).
std::string FolderProblemText(const UiTexts& texts, FolderProblem problem);

}  // namespace ui
