#pragma once

#include <functional>
#include <memory>

#include "product/install_scope.h"
#include "product/installer_profile.h"
#include "app/main_thread.h"

namespace app {

// The whole life of the installer process: the single-instance guard, an installation an earlier
// run left unfinished (CompleteInterruptedInstallations), leftovers of an earlier boot, the UI
// thread with its worker, and the guard's release. Returns the session's exit code (always 0 for
// the window). A second copy (the guard is held) returns at once, having shown and reported
// nothing, with what `whenAlreadyRunning` returns (0 when unset). `scope` tells which uninstall
// entry names the install folder whose leftovers may be deleted.
int RunInstallerProcess(const product::InstallerProfile& profile, const product::InstallScope& scope,
                        const std::function<std::unique_ptr<UiSession>()>& makeSession,
                        const std::function<int()>& whenAlreadyRunning = {});

}  // namespace app
