#include "sys/process/process_launcher.h"

#include "sys/process/launch.h"

namespace sys {

ProcessLauncher SystemProcessLauncher() {
  return ProcessLauncher{&LaunchAsDesktopUser, &ShellOpen, &RegisterDll};
}

}  // namespace sys
