#pragma once

#include <string>
#include <string_view>

namespace platform {

// Processor architecture codes as Windows reports them in SYSTEM_INFO.
inline constexpr int kArchitectureX86 = 0;
inline constexpr int kArchitectureArm = 5;
inline constexpr int kArchitectureIa64 = 6;
inline constexpr int kArchitectureAmd64 = 9;
inline constexpr int kArchitectureArm64 = 12;
inline constexpr int kArchitectureUnknown = 0xFFFF;

// The Windows-style code of the machine the kernel runs on (uname's machine field).
int NativeProcessorArchitecture();

// The code for one uname machine name ("x86_64", "aarch64", "i686", "armv7l", ...).
int ProcessorArchitectureOfMachine(std::string_view machine);

// The first two numbers of the running kernel's release ("6.1.0-18-amd64" gives 6 and 1); a number
// that cannot be read is 0.
struct KernelVersion {
  int major = 0;
  int minor = 0;
};
KernelVersion RunningKernelVersion();

// "linux".
std::string OsNameOfPlatform();

}  // namespace platform
