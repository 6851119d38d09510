#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/user_file_rights.h"
#include "product/installer_profile.h"
#include "sys/process/desktop_session.h"
#include "sys/process/environment.h"
#include "sys/process/spawn.h"

namespace product {

// For whom an installation is made, chosen by who runs the installer: an ordinary user installs
// for themself; root (through pkexec, sudo, or in a root session) installs for every user of
// the machine.
enum class InstallScopeKind { kPerUser, kPerMachine };

// Where an installation for every user goes.
struct MachineFolders {
  std::filesystem::path installBase;   // under which the product folder goes, ending in "/"
  std::filesystem::path menuFolder;    // the applications folder every user's menu reads
  std::filesystem::path registryFile;  // HKEY_LOCAL_MACHINE

  // "/opt/", "/usr/local/share/applications", platform::RegistryFile::MachinePath().
  static MachineFolders Standard();
  // The same locations with `root` standing for "/".
  static MachineFolders Under(const std::filesystem::path& root);
};

// The scope of this run, decided once at start and handed to everything that writes.
struct InstallScope {
  InstallScopeKind kind = InstallScopeKind::kPerUser;
  // The person at the screen when root installs on their behalf (the user PKEXEC_UID, else
  // SUDO_UID, names): their desktop gets the link, their registry file holds the machine
  // identifier, and everything written in their home is written with their rights. Unset in a
  // per-user run (the installer is that person) and in a root session without such a user.
  std::optional<sys::UserIdentity> desktopUser;
  MachineFolders machine;  // used in a per-machine run only

  bool perMachine() const { return kind == InstallScopeKind::kPerMachine; }

  // The account whose rights writes in the person's home need; unset: the installer's own.
  std::optional<platform::FileAccount> DesktopAccount() const;
  // The HKEY_CURRENT_USER file of the person at the screen: the desktop user's, else the
  // installer's own (platform::RegistryFile::DefaultPath()).
  std::filesystem::path PersonRegistryPath() const;
  // The folder under which the product folder goes by default, ending in "/": the machine's in
  // a per-machine run; in a per-user run nothing (the caller uses the user's data folder).
  std::optional<std::string> MachineInstallBase() const;
};

// What the decision reads; tests substitute every part.
struct ScopeSources {
  uid_t effectiveUid = 0;
  sys::Environment environment;
  sys::UserLookUp lookUp;
  MachineFolders machine;
};

// This process's: its effective uid, `environment` (the one it was given), the user database
// and the standard machine folders. A profile that names a machineRootVariable (the local
// profile, for tests and the demo) takes the machine folders under the absolute folder that
// variable holds, when it is set.
ScopeSources SystemScopeSources(const InstallerProfile& profile, sys::Environment environment);

// Per machine when the effective user is root, else per user; the desktop user as
// sys::FindDesktopUser finds them (none when their account is unknown).
InstallScope DecideInstallScope(const ScopeSources& sources);

}  // namespace product
