#pragma once

#include "app/installer_profile.h"

namespace app {

// The product settings both builds share; each profile adds its servers and trust store.
InstallerProfile VantoriaProductSettings();

}  // namespace app
