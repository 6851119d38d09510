#include "product/profiles/common_profile.h"

#ifndef VANTORIA_SHIPPED_PUBLISHER_KEY
#error "VANTORIA_SHIPPED_PUBLISHER_KEY must hold the publisher key (empty for none)"
#endif

namespace product {

// The product's real servers; certificates are checked against the system's trust store.
const InstallerProfile& CompiledProfile() {
  static const InstallerProfile profile = [] {
    InstallerProfile p = VantoriaProductSettings();
    p.packageUrl = "https://dl.vantoria.com/dl/qmvt/package.zip";
    p.statsHost = "stat.vantoria.com";
    p.caBundlePath = "";
    // From the build (VANTORIA_SHIPPED_PUBLISHER_KEY); empty by default, and then packages are
    // installed on the strength of the verified HTTPS alone.
    p.publisherKey = VANTORIA_SHIPPED_PUBLISHER_KEY;
    p.serviceLink = "";  // no customer-service address: the error notice offers a retry only
    return p;
  }();
  return profile;
}

}  // namespace product
