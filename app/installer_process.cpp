#include "app/installer_process.h"

#include "platform/instance_lock.h"
#include "platform/pending_delete.h"
#include "platform/registry_file.h"

namespace app {

int RunInstallerProcess(const InstallerProfile& profile, const std::function<std::unique_ptr<UiSession>()>& makeSession) {
  std::optional<platform::InstanceLock> guard = platform::InstanceLock::TryAcquire(profile.mutexName);
  if (!guard) return 0;

  // Files moved aside during an earlier installation, in a boot that has since ended.
  platform::RegistryFile registry(platform::RegistryFile::DefaultPath());
  platform::RunPendingDeletes(registry);

  {
    MainThread mainThread(makeSession ? makeSession() : nullptr);
    mainThread.RunOnCurrentThread();
  }
  return 0;  // the guard is released last, when it goes out of scope
}

}  // namespace app
