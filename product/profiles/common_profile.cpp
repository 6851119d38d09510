#include "product/profiles/common_profile.h"

#ifndef VANTORIA_STATS_SIGNING_KEY
#error "VANTORIA_STATS_SIGNING_KEY must be the statistics service's signing key"
#endif

namespace product {

InstallerProfile VantoriaProductSettings() {
  InstallerProfile p;
  p.appId = "qmvt";
  p.mutexName = "Corvandel";
  p.displayName = "Vantoria";
  p.displayNameAnsi = "Vantoria";
  p.productDirName = "Corvandel";
  p.requiredSpaceText = "28.8MB";
  p.mainExe = "Brellix.exe";
  p.mainExe64 = "";
  p.uninstallKeyRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  p.vendorKey = "Software\\TWLPRQ";
  p.displayVersion = "2024.102.1708.20";
  // "柯凡德尔软件有限公司" in code page 936.
  p.publisher = "\xbf\xc2\xb7\xb2\xb5\xc2\xb6\xfb\xc8\xed\xbc\xfe\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe";
  p.statsSigningKey = VANTORIA_STATS_SIGNING_KEY;  // set when the build is configured
  return p;
}

}  // namespace product
