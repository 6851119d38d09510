#include "product/installer_profile.h"

namespace product {

std::string MainProgramPath(const InstallerProfile& profile, const std::string& installDir, int osBits) {
  if (osBits == 64 && !profile.mainExe64.empty()) return installDir + profile.mainExe64;
  return installDir + profile.mainExe;
}

}  // namespace product
