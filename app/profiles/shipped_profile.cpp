#include "app/profiles/common_profile.h"

namespace app {

// The product's real servers; certificates are checked against the system's trust store.
const InstallerProfile& CompiledProfile() {
  static const InstallerProfile profile = [] {
    InstallerProfile p = VantoriaProductSettings();
    p.packageUrl = "https://dl.vantoria.com/dl/qmvt/package.zip";
    p.statsHost = "stat.vantoria.com";
    p.caBundlePath = "";
    p.serviceLink = "";  // no customer-service address: the error notice offers a retry only
    return p;
  }();
  return profile;
}

}  // namespace app
