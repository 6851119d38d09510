#pragma once

#include "product/installer_profile.h"

namespace product {

// The product settings both builds share; each profile adds its servers and trust store.
InstallerProfile VantoriaProductSettings();

}  // namespace product
