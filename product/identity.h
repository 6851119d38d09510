#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "product/install_context.h"
#include "product/install_scope.h"
#include "product/installer_profile.h"

namespace platform {
class RegistryFile;
}

namespace product {

// --- Pure mappings of the system's own values --------------------------------------------

// The version code of a reported (major, minor) version: 5.0 -> 0, 5.1 -> 1, 5.2 -> 3,
// other 5.x -> 4, 6.0 -> 2, 6.2 -> 5, other 6.x and every other major -> 4.
int OsVersionCodeFor(int major, int minor);
// The release name for a version code and, for code 5, the build number when it is known.
std::string OsNameFor(int versionCode, std::optional<std::uint32_t> build);
// 64 for the x86-64 (9) and IA-64 (6) architecture codes, else 32.
int OsBitsFor(int processorArchitecture);

// --- Values of this system --------------------------------------------------------------

// The version code of the running kernel's version, through the mapping above.
int OsVersionCode();
// The name of this operating system ("linux" on Linux).
std::string GetOsName();
// "%d.%d.%d.%d" of the version carried by the executable; empty when it carries none.
std::string GetSetupVersion(const std::filesystem::path& executable);
// "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}": the third group in lower case, the rest upper case.
std::string FormatGuidText(const std::array<std::uint8_t, 16>& bytes);
// A fresh random GUID in that form; empty when the random source fails.
std::string MakeGuidText();
// "%d-%02d-%02d %02d:%02d:%02d %03d" in local time, the last field the milliseconds.
std::string LocalTimeStamp(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// --- The installer's own file name ------------------------------------------------------

struct FileNameFields {
  std::string setupName;   // code page 936, letters unchanged
  std::string channelPos;  // second "_" piece, ASCII lower-cased, or "empty"
  std::string bdvid;       // third "_" piece, ASCII lower-cased, or "empty"
};
// From the installer's path (UTF-8): the text after the last separator, cut before its last ".".
FileNameFields FileNameFieldsOf(std::string_view executablePath);

// --- Identity initialisation ------------------------------------------------------------

// Where the identity values come from; tests substitute every source.
struct IdentitySources {
  platform::RegistryFile* registry = nullptr;  // HKEY_CURRENT_USER
  std::filesystem::path executable;            // the running installer
  int processorArchitecture = 0;
  std::string osName;
  std::string setupVersion;
};
IdentitySources SystemIdentitySources(platform::RegistryFile& registry);

// The stored machine identifier, or a new one made from a GUID, a time stamp and the tick count
// and stored for later runs. A failed store is ignored: the identifier then serves this run.
std::string LoadOrCreateMachineId(platform::RegistryFile& registry, std::string_view vendorKey);

// Every identity value, in the order the installer computes them.
product::Identity ComputeIdentity(const product::InstallerProfile& profile, const IdentitySources& sources);

// The identity of this run on this system, with the machine identifier of the person at the
// screen: read from and stored in scope.PersonRegistryPath(), with that person's rights when
// the installer runs as root on their behalf. When those rights cannot be taken the identifier
// made serves this run only and nothing is written.
product::Identity ComputeSystemIdentity(const product::InstallerProfile& profile, const InstallScope& scope);

}  // namespace product
