#pragma once

#include <optional>
#include <string>

#include "product/installer_profile.h"
#include "platform/registry_file.h"

namespace install {

// The registry key of the product's uninstall entry: uninstallKeyRoot + productDirName.
std::string UninstallKeyPath(const product::InstallerProfile& profile);

// Lists the product among the user's installed programs: under UninstallKeyPath, the values
// "DisplayName", "UninstallString" (the quoted path of "uninst.exe" in the install folder),
// "DisplayIcon" (the main program), "DisplayVersion" and "Publisher", in that order. Failures are
// silent: a value that cannot be written is missing.
void RegisterUninstall(const product::InstallerProfile& profile, const std::string& installDir, int osBits,
                       platform::RegistryFile& registry);

// The install folder the uninstall entry names: its "UninstallString" without the quotes and the
// final "uninst.exe", ending in "/". Nothing when there is no entry or the value has another form.
std::optional<std::string> RegisteredInstallFolder(const product::InstallerProfile& profile,
                                                   const platform::RegistryFile& registry);

}  // namespace install
