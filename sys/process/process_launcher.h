#pragma once

#include <functional>
#include <string>

#include "sys/process/environment.h"

namespace sys {

// The ways the install steps start other programs, as one substitutable set: tests record what
// would be started instead of starting it.
struct ProcessLauncher {
  std::function<bool(const std::string& program, const std::string& workingFolder)> launchAsDesktopUser;
  std::function<bool(const std::string& file, const std::string& parameters)> shellOpen;
  std::function<bool(const std::string& dllPath)> registerDll;
};

// The launcher that really starts programs (LaunchAsDesktopUser, ShellOpen, RegisterDll), each
// with `environment`: the one the installer was given at its start.
ProcessLauncher SystemProcessLauncher(Environment environment);

}  // namespace sys
