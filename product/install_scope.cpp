#include "product/install_scope.h"

#include <unistd.h>

#include <utility>

#include "platform/registry_file.h"

namespace product {
namespace fs = std::filesystem;

MachineFolders MachineFolders::Standard() {
  return MachineFolders{"/opt/", "/usr/local/share/applications", platform::RegistryFile::MachinePath()};
}

MachineFolders MachineFolders::Under(const fs::path& root) {
  const MachineFolders standard = Standard();
  const auto under = [&root](const fs::path& path) { return root / path.relative_path(); };
  MachineFolders moved{under(standard.installBase), under(standard.menuFolder), under(standard.registryFile)};
  return moved;
}

std::optional<platform::FileAccount> InstallScope::DesktopAccount() const {
  if (!desktopUser) return std::nullopt;
  return platform::FileAccount{desktopUser->uid, desktopUser->gid, desktopUser->groups};
}

fs::path InstallScope::PersonRegistryPath() const {
  if (desktopUser) return platform::RegistryFile::PathInHome(desktopUser->home);
  return platform::RegistryFile::DefaultPath();
}

std::optional<std::string> InstallScope::MachineInstallBase() const {
  if (!perMachine() || machine.installBase.empty()) return std::nullopt;
  std::string base = machine.installBase.string();
  if (base.back() != '/') base.push_back('/');
  return base;
}

ScopeSources SystemScopeSources(const InstallerProfile& profile, sys::Environment environment) {
  ScopeSources sources;
  sources.effectiveUid = ::geteuid();
  sources.lookUp = sys::LookUpUser;
  sources.machine = MachineFolders::Standard();
  if (!profile.machineRootVariable.empty()) {
    const std::optional<std::string_view> root = environment.Get(profile.machineRootVariable);
    if (root && !root->empty() && root->front() == '/') sources.machine = MachineFolders::Under(fs::path(*root));
  }
  sources.environment = std::move(environment);
  return sources;
}

InstallScope DecideInstallScope(const ScopeSources& sources) {
  InstallScope scope;
  if (sources.effectiveUid != 0) return scope;
  scope.kind = InstallScopeKind::kPerMachine;
  scope.machine = sources.machine;
  sys::DesktopUser user = sys::FindDesktopUser(sources.effectiveUid, sources.environment, sources.lookUp);
  if (user.kind == sys::DesktopUserKind::kOther) scope.desktopUser = std::move(user.identity);
  return scope;
}

}  // namespace product
