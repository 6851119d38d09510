#pragma once

#include <string>

#include "product/installer_profile.h"
#include "sys/process/process_launcher.h"

namespace install {

// The profile's optional follow-up actions, in order, each skipped while its setting is empty:
// the companion program (started with "relatefile", then with "regdll=<installDir><dll>", only
// when it exists; the path is quoted), the further program with its parameters, the DLL list (regDlls64 in place of
// regDlls on a 64-bit system when set) and the list registered on every system. Nothing is
// waited for and no failure stops the next action.
void PostInstall(const product::InstallerProfile& profile, const std::string& installDir, int osBits,
                 const sys::ProcessLauncher& launcher);

}  // namespace install
