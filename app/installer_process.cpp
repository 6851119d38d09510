#include "app/installer_process.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install/extract/reboot_deletion.h"
#include "install/job/interrupted_install.h"
#include "install/registration/uninstall_entry.h"
#include "platform/executable.h"
#include "platform/instance_lock.h"
#include "product/identity.h"
#include "platform/registry_file.h"
#include "platform/temp_folder.h"
#include "sys/log/run_log.h"
#include "sys/log/run_log_file.h"

namespace app {

int RunInstallerProcess(const product::InstallerProfile& profile, const product::InstallScope& scope,
                        const std::function<std::unique_ptr<UiSession>()>& makeSession,
                        const std::function<int()>& whenAlreadyRunning) {
  std::optional<platform::InstanceLock> guard = platform::InstanceLock::TryAcquire(profile.mutexName);
  if (!guard) return whenAlreadyRunning ? whenAlreadyRunning() : 0;

  // The run's log, for support: opened once the guard is held, so that a second copy never
  // moves the running copy's log aside. No statistics signing key is ever written to it.
  sys::SetRunLog(sys::RunLogFile::Create(sys::RunLogFile::DefaultFolder()), {profile.statsSigningKey});
  const std::filesystem::path self = platform::ExecutablePath();
  sys::Log(self.string() + " " + product::GetSetupVersion(self) + " started on " + product::GetOsName() + ", pid " + std::to_string(::getpid()) + "; package " + profile.packageUrl + ", statistics " +
           profile.statsHost + (profile.caBundlePath.empty() ? "" : ", trusting " + profile.caBundlePath) +
           (profile.publisherKey.empty() ? "" : ", publisher key " + profile.publisherKey));

  // An installation an earlier run left unfinished (killed, or the machine lost power) is
  // brought to one whole version before the window shows anything: the previous one when it
  // ended before its commit, the new one, registered, when it ended in or after it.
  install::JobEnvironment machineOfThisRun;
  machineOfThisRun.scope = scope;
  install::CompleteInterruptedInstallations(profile, machineOfThisRun);

  // Files moved aside during an earlier installation, in a boot that has since ended: only in
  // the private temporary folder or the install folder the uninstall entry names.
  platform::RegistryFile registry(platform::RegistryFile::DefaultPath());
  const platform::RegistryFile machine(scope.machine.registryFile, platform::RegistryFile::Hive::kLocalMachine);
  std::vector<std::filesystem::path> installFolders;
  if (std::optional<std::string> installed =
          install::RegisteredInstallFolder(profile, scope.perMachine() ? machine : registry)) {
    installFolders.emplace_back(*installed);
  }
  install::RunScheduledDeletions(registry, platform::PrivateTempFolder().value_or(std::filesystem::path()),
                                 installFolders);

  int exitCode = 0;
  {
    MainThread mainThread(makeSession ? makeSession() : nullptr);
    mainThread.RunOnCurrentThread();
    exitCode = mainThread.exit_code();
  }
  sys::Log("VantoriaSetup ended with exit code " + std::to_string(exitCode));
  return exitCode;  // the guard is released last, when it goes out of scope
}

}  // namespace app
