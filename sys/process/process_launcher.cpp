/*
 * Binds one environment into three callables that forward to the launch functions, so their
 * callers need not pass it.
 */
#include "sys/process/process_launcher.h"

#include <memory>
#include <utility>

#include "sys/process/launch.h"

namespace sys {

ProcessLauncher SystemProcessLauncher(Environment environment) {
  // The lambdas share one immutable copy, which lives until the last of them is destroyed.
  auto shared = std::make_shared<const Environment>(std::move(environment));
  return ProcessLauncher{
      [shared](const std::string& program, const std::string& workingFolder) {
        return LaunchAsDesktopUser(program, workingFolder, *shared);
      },
      [shared](const std::string& file, const std::string& parameters) { return ShellOpen(file, parameters, *shared); },
      [shared](const std::string& dllPath) { return RegisterDll(dllPath, *shared); },
  };
}

}  // namespace sys
