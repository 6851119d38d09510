#include "product/install_scope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/registry_file.h"

namespace {
namespace fs = std::filesystem;
using product::InstallScopeKind;

// The user database of the cases: the desktop user 1601 and a second user 1700.
std::optional<sys::UserIdentity> KnownUsers(uid_t uid) {
  if (uid != 1601 && uid != 1700) return std::nullopt;
  sys::UserIdentity user;
  user.uid = uid;
  user.gid = uid;
  user.groups = {uid, 24};
  user.name = "u" + std::to_string(uid);
  user.home = "/home/u" + std::to_string(uid);
  return user;
}

product::ScopeSources Sources(uid_t euid, std::vector<std::string> environment) {
  product::ScopeSources sources;
  sources.effectiveUid = euid;
  sources.environment = sys::Environment(std::move(environment));
  sources.lookUp = KnownUsers;
  sources.machine = product::MachineFolders::Standard();
  return sources;
}

TEST(InstallScopeTest, WhoRunsTheInstallerDecidesTheScopeAndThePersonAtTheScreen) {
  struct Case {
    const char* what;
    uid_t euid;
    std::vector<std::string> environment;
    InstallScopeKind kind;
    std::optional<uid_t> desktopUser;
  };
  const std::vector<Case> cases = {
      {"an ordinary user", 1601, {"HOME=/home/u1601"}, InstallScopeKind::kPerUser, std::nullopt},
      {"an ordinary user whose environment names another", 1601, {"PKEXEC_UID=1700", "SUDO_UID=1700"},
       InstallScopeKind::kPerUser, std::nullopt},
      {"pkexec", 0, {"HOME=/root", "PKEXEC_UID=1601"}, InstallScopeKind::kPerMachine, 1601},
      {"sudo", 0, {"HOME=/root", "SUDO_UID=1601"}, InstallScopeKind::kPerMachine, 1601},
      {"pkexec from a sudo shell: pkexec names the person", 0, {"SUDO_UID=1700", "PKEXEC_UID=1601"},
       InstallScopeKind::kPerMachine, 1601},
      {"an empty PKEXEC_UID is not set", 0, {"PKEXEC_UID=", "SUDO_UID=1601"}, InstallScopeKind::kPerMachine, 1601},
      {"a root session", 0, {"HOME=/root"}, InstallScopeKind::kPerMachine, std::nullopt},
      {"root on behalf of root", 0, {"SUDO_UID=0"}, InstallScopeKind::kPerMachine, std::nullopt},
      {"a uid nobody has", 0, {"PKEXEC_UID=4242"}, InstallScopeKind::kPerMachine, std::nullopt},
      {"not a uid", 0, {"PKEXEC_UID=16x1"}, InstallScopeKind::kPerMachine, std::nullopt},
      {"a negative uid", 0, {"SUDO_UID=-1"}, InstallScopeKind::kPerMachine, std::nullopt},
      {"a uid too large", 0, {"SUDO_UID=99999999999"}, InstallScopeKind::kPerMachine, std::nullopt},
  };
  for (const Case& c : cases) {
    const product::InstallScope scope = product::DecideInstallScope(Sources(c.euid, c.environment));
    EXPECT_EQ(scope.kind, c.kind) << c.what;
    ASSERT_EQ(scope.desktopUser.has_value(), c.desktopUser.has_value()) << c.what;
    if (c.desktopUser) {
      EXPECT_EQ(scope.desktopUser->uid, *c.desktopUser) << c.what;
      const std::optional<platform::FileAccount> account = scope.DesktopAccount();
      ASSERT_TRUE(account.has_value()) << c.what;
      EXPECT_EQ(account->uid, *c.desktopUser) << c.what;
      EXPECT_EQ(account->groups, (std::vector<gid_t>{*c.desktopUser, 24})) << c.what;
    } else {
      EXPECT_FALSE(scope.DesktopAccount().has_value()) << c.what;
    }
  }
}

TEST(InstallScopeTest, WhereThePersonsIdentifierAndTheDefaultFolderAre) {
  const product::InstallScope pkexec = product::DecideInstallScope(Sources(0, {"PKEXEC_UID=1601"}));
  EXPECT_EQ(pkexec.PersonRegistryPath(), fs::path("/home/u1601/.config/winreg/HKEY_CURRENT_USER.reg"));
  EXPECT_EQ(pkexec.MachineInstallBase(), std::optional<std::string>("/opt/"));
  EXPECT_EQ(pkexec.machine.menuFolder, fs::path("/usr/local/share/applications"));
  EXPECT_EQ(pkexec.machine.registryFile, fs::path("/var/lib/winreg/HKEY_LOCAL_MACHINE.reg"));

  const product::InstallScope session = product::DecideInstallScope(Sources(0, {}));
  EXPECT_EQ(session.PersonRegistryPath(), platform::RegistryFile::DefaultPath());

  const product::InstallScope user = product::DecideInstallScope(Sources(1601, {}));
  EXPECT_EQ(user.PersonRegistryPath(), platform::RegistryFile::DefaultPath());
  EXPECT_FALSE(user.MachineInstallBase().has_value()) << "a per-user run keeps the user's data folder";
}

TEST(InstallScopeTest, OnlyAProfileThatNamesTheVariableMovesTheMachineFolders) {
  product::InstallerProfile local;
  local.machineRootVariable = "VANTORIA_MACHINE_ROOT";
  const product::InstallerProfile shipped;
  const sys::Environment moved({"VANTORIA_MACHINE_ROOT=/tmp/machine"});

  const product::MachineFolders under = product::SystemScopeSources(local, moved).machine;
  EXPECT_EQ(under.installBase, fs::path("/tmp/machine/opt/"));
  EXPECT_EQ(under.menuFolder, fs::path("/tmp/machine/usr/local/share/applications"));
  EXPECT_EQ(under.registryFile, fs::path("/tmp/machine/var/lib/winreg/HKEY_LOCAL_MACHINE.reg"));

  const product::MachineFolders standard = product::MachineFolders::Standard();
  for (const auto& [profile, environment] :
       {std::pair{shipped, moved}, std::pair{local, sys::Environment({"VANTORIA_MACHINE_ROOT=relative/folder"})},
        std::pair{local, sys::Environment({"VANTORIA_MACHINE_ROOT="})}, std::pair{local, sys::Environment()}}) {
    const product::MachineFolders folders = product::SystemScopeSources(profile, environment).machine;
    EXPECT_EQ(folders.installBase, standard.installBase);
    EXPECT_EQ(folders.menuFolder, standard.menuFolder);
    EXPECT_EQ(folders.registryFile, standard.registryFile);
  }
}

}  // namespace
