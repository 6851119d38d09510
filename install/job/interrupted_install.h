#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "install/extract/install_commit.h"
#include "install/job/job_steps.h"
#include "product/installer_profile.h"

namespace install {

// What the start-up found of one earlier installation, and what it did (for the log and tests).
struct InterruptedInstall {
  std::filesystem::path installDir;
  Recovery recovery;
  bool registered = false;  // its registration, cut short, was done now
};

// Run once at start-up, before the window is shown: every install folder an earlier run noted
// as pending (NotePendingInstall, in the registry file of the installer's own account) and the
// folder the uninstall entry of environment.scope names are recovered
// (RecoverInstallFolder): an installation killed before its commit leaves the previous version
// (and a first installation's folder goes again while it is empty), one killed in its commit is
// completed, and one killed between its commit and its registration is registered now with the
// steps an installation uses (uninstall entry, install record, links; the post-install actions
// and the start of the product are not repeated). Then the folder is no longer pending.
std::vector<InterruptedInstall> CompleteInterruptedInstallations(const product::InstallerProfile& profile,
                                                                 JobEnvironment environment = {});

}  // namespace install
