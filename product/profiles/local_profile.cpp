#include "product/profiles/common_profile.h"

#include <cstddef>
#include <string>

#ifndef VANTORIA_LOCAL_CA
#error "VANTORIA_LOCAL_CA must name the test authority's certificate"
#endif
#ifndef VANTORIA_LOCAL_PUBLISHER_KEY
#error "VANTORIA_LOCAL_PUBLISHER_KEY must hold the local signing key's public half"
#endif

// Defined in assembler by vantoria_embed_file (cmake/EmbedFiles.cmake), hence the C linkage.
extern "C" {
extern const unsigned char vt_local_licence_en_us[];
extern const std::size_t vt_local_licence_en_us_size;
}

namespace product {

// A package server and statistics endpoint on this machine (the demo and the end-to-end tests),
// trusting only the test certificate authority they were set up with and installing only packages
// signed by the local signing key. A root run keeps its installation for every user under
// $VANTORIA_MACHINE_ROOT when that is set. It carries an English licence agreement of its own.
const InstallerProfile& CompiledProfile() {
  static const InstallerProfile profile = [] {
    InstallerProfile p = VantoriaProductSettings();
    p.packageUrl = "https://127.0.0.1:47443/dl/qmvt/package.zip";
    p.statsHost = "127.0.0.1:47443";
    p.caBundlePath = VANTORIA_LOCAL_CA;
    p.publisherKey = VANTORIA_LOCAL_PUBLISHER_KEY;
    p.serviceLink = "https://127.0.0.1:47443/service/";
    // Tests and the demo run as root too: their machine-wide installation goes where they say.
    p.machineRootVariable = "VANTORIA_MACHINE_ROOT";
    p.licences.emplace("en_US", std::string(reinterpret_cast<const char*>(vt_local_licence_en_us),
                                            vt_local_licence_en_us_size));
    return p;
  }();
  return profile;
}

}  // namespace product
