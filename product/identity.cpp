#include "product/identity.h"

#include <ctime>

#include "platform/ascii_case.h"
#include "platform/executable.h"
#include "platform/os_info.h"
#include "platform/random.h"
#include "platform/registry_file.h"
#include "platform/user_file_rights.h"
#include "sys/format.h"
#include "sys/md5.h"
#include "sys/registry_key.h"
#include "sys/text.h"

namespace product {

int OsVersionCodeFor(int major, int minor) {
  if (major == 5) {
    switch (minor) {
      case 0: return 0;
      case 1: return 1;
      case 2: return 3;
      default: return 4;
    }
  }
  if (major == 6) {
    switch (minor) {
      case 0: return 2;
      case 2: return 5;
      default: return 4;
    }
  }
  return 4;
}

std::string OsNameFor(int versionCode, std::optional<std::uint32_t> build) {
  switch (versionCode) {
    case 4: return "win7";
    case 5: return build && (*build & 0xffffu) >= 22000 ? "win11" : "win10";
    default: return "winXP";  // codes 0 to 3: Windows 2000, XP, Vista and Server 2003
  }
}

int OsBitsFor(int processorArchitecture) {
  return processorArchitecture == platform::kArchitectureAmd64 || processorArchitecture == platform::kArchitectureIa64
             ? 64
             : 32;
}

int OsVersionCode() {
  const platform::KernelVersion kernel = platform::RunningKernelVersion();
  return OsVersionCodeFor(kernel.major, kernel.minor);
}

std::string GetOsName() { return platform::OsNameOfPlatform(); }

std::string GetSetupVersion(const std::filesystem::path& executable) {
  std::optional<std::array<std::uint16_t, 4>> version = platform::ReadFileVersion(executable);
  if (!version) return {};
  return sys::FormatText("%d.%d.%d.%d", (*version)[0], (*version)[1], (*version)[2], (*version)[3]);
}

std::string FormatGuidText(const std::array<std::uint8_t, 16>& b) {
  // Data1, Data2 and Data3 as the little-endian integers a GUID structure holds, then Data4.
  const unsigned data1 = static_cast<unsigned>(b[0]) | static_cast<unsigned>(b[1]) << 8 |
                         static_cast<unsigned>(b[2]) << 16 | static_cast<unsigned>(b[3]) << 24;
  const unsigned data2 = static_cast<unsigned>(b[4]) | static_cast<unsigned>(b[5]) << 8;
  const unsigned data3 = static_cast<unsigned>(b[6]) | static_cast<unsigned>(b[7]) << 8;
  return sys::FormatText("{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3, b[8], b[9], b[10],
                    b[11], b[12], b[13], b[14], b[15]);
}

std::string MakeGuidText() {
  std::optional<std::array<std::uint8_t, 16>> bytes = platform::RandomUuidBytes();
  return bytes ? FormatGuidText(*bytes) : std::string();
}

std::string LocalTimeStamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto sinceEpoch = now.time_since_epoch();
  const auto wholeSeconds = floor<seconds>(sinceEpoch);
  const auto millis = duration_cast<milliseconds>(sinceEpoch - wholeSeconds).count();
  const std::time_t t = static_cast<std::time_t>(wholeSeconds.count());
  std::tm local{};
  localtime_r(&t, &local);
  return sys::FormatText("%d-%02d-%02d %02d:%02d:%02d %03d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
}

FileNameFields FileNameFieldsOf(std::string_view executablePath) {
  std::string_view name = executablePath;
  if (std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);

  FileNameFields fields;
  fields.setupName = sys::ToAnsi(name);
  const std::vector<std::string> pieces = sys::SplitText(platform::AsciiLower(name), "_");
  fields.channelPos = sys::ToAnsi(pieces.size() >= 2 ? pieces[1] : "empty");
  fields.bdvid = sys::ToAnsi(pieces.size() >= 3 ? pieces[2] : "empty");
  return fields;
}

IdentitySources SystemIdentitySources(platform::RegistryFile& registry) {
  IdentitySources sources;
  sources.registry = &registry;
  sources.executable = platform::ExecutablePath();
  sources.processorArchitecture = platform::NativeProcessorArchitecture();
  sources.osName = GetOsName();
  sources.setupVersion = GetSetupVersion(sources.executable);
  return sources;
}

std::string LoadOrCreateMachineId(platform::RegistryFile& registry, std::string_view vendorKey) {
  sys::RegistryKey key(registry);
  std::string machineId = key.ReadString(vendorKey, "mn");
  if (!machineId.empty()) return machineId;
  // The tick count is an unsigned 32-bit value printed through "%d": after about 24.8 days of
  // uptime it reads negative, as it always has in this identifier's seed.
  const std::string seed =
      sys::FormatText("%s%s%d", MakeGuidText().c_str(), LocalTimeStamp().c_str(), static_cast<int>(platform::TickCount()));
  machineId = sys::Md5Hex(seed);
  key.WriteString(vendorKey, "mn", machineId);
  return machineId;
}

product::Identity ComputeIdentity(const product::InstallerProfile& profile, const IdentitySources& sources) {
  product::Identity id;
  if (sources.registry != nullptr) id.machineId = LoadOrCreateMachineId(*sources.registry, profile.vendorKey);
  id.osBits = OsBitsFor(sources.processorArchitecture);
  FileNameFields fields = FileNameFieldsOf(sources.executable.string());
  id.setupName = std::move(fields.setupName);
  id.channelPos = std::move(fields.channelPos);
  id.osName = sources.osName;
  id.setupVersion = sources.setupVersion;
  id.appVersion = id.setupVersion;
  id.appId = profile.appId;
  id.bdvid = std::move(fields.bdvid);
  return id;
}

product::Identity ComputeSystemIdentity(const product::InstallerProfile& profile, const InstallScope& scope) {
  platform::RegistryFile unstored{std::filesystem::path()};
  platform::RegistryFile person(scope.PersonRegistryPath());
  IdentitySources sources = SystemIdentitySources(person);
  const std::optional<platform::FileAccount> account = scope.DesktopAccount();
  if (!account) return ComputeIdentity(profile, sources);
  // Only the registry file lies in the person's home; the installer's own file is read above.
  platform::UserFileRights rights(*account);
  if (!rights.active()) sources.registry = &unstored;
  return ComputeIdentity(profile, sources);
}

}  // namespace product
