/*
 * Joins folder and program name without adding a separator, so installDir must already end in "/".
 */
#include "app/installer_profile.h"

namespace app {

std::string MainProgramPath(const InstallerProfile& profile, const std::string& installDir, int osBits) {
  if (osBits == 64 && !profile.mainExe64.empty()) return installDir + profile.mainExe64;
  return installDir + profile.mainExe;
}

}  // namespace app
