/*
 * Translates what uname reports into Windows-style architecture codes and a kernel version,
 * falling back to the unknown code or to zeros when uname fails.
 */
#include "platform/os_info.h"

#include <sys/utsname.h>

#include <cstdio>

namespace platform {

int ProcessorArchitectureOfMachine(std::string_view machine) {
  if (machine == "x86_64" || machine == "amd64") return kArchitectureAmd64;
  if (machine == "aarch64" || machine == "arm64" || machine == "aarch64_be") return kArchitectureArm64;
  if (machine == "ia64") return kArchitectureIa64;
  // Matches i386, i486, i586 and i686 only.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86" && machine[1] >= '3' && machine[1] <= '6') {
    return kArchitectureX86;
  }
  // This prefix test has to follow the arm64 comparison above, or "arm64" would be taken for
  // 32-bit ARM; it catches names such as "armv7l".
  if (machine.substr(0, 3) == "arm") return kArchitectureArm;
  return kArchitectureUnknown;
}

int NativeProcessorArchitecture() {
  struct utsname name {};
  if (::uname(&name) != 0) return kArchitectureUnknown;
  return ProcessorArchitectureOfMachine(name.machine);
}

KernelVersion RunningKernelVersion() {
  KernelVersion version;
  struct utsname name {};
  if (::uname(&name) == 0) std::sscanf(name.release, "%d.%d", &version.major, &version.minor);
  return version;
}

std::string OsNameOfPlatform() { return "linux"; }

}  // namespace platform
