#include "install/registration/uninstall_entry.h"

#include <string_view>

#include "sys/format.h"
#include "sys/registry_key.h"
#include "sys/text.h"

namespace install {
namespace {

// The values pass through code page 936 like the narrow registry functions, but a folder name
// that code page cannot hold (an emoji, most accented letters) would come back with "?" in
// place of its characters and name a folder that does not exist. The registry file stores
// Unicode, so such a path is written as it is.
void WritePath(platform::RegistryFile& registry, const std::string& key, const char* name, const std::string& utf8Path) {
  const std::string ansi = sys::ToAnsi(utf8Path);
  if (sys::FromAnsi(ansi) == utf8Path) {
    sys::RegistryKey(registry).WriteString(key, name, ansi);
  } else {
    registry.WriteString(key, name, utf8Path);
  }
}

}  // namespace

std::string UninstallKeyPath(const product::InstallerProfile& profile) {
  return sys::FormatText("%s%s", profile.uninstallKeyRoot.c_str(), sys::ToAnsi(profile.productDirName).c_str());
}

void RegisterUninstall(const product::InstallerProfile& profile, const std::string& installDir, int osBits,
                       platform::RegistryFile& registry) {
  const std::string& mainExe = osBits == 64 && !profile.mainExe64.empty() ? profile.mainExe64 : profile.mainExe;
  const std::string displayIcon = sys::FormatText("%s%s", installDir.c_str(), mainExe.c_str());
  // In quotes, so that a folder with blanks cannot be read as a shorter program path.
  const std::string uninstallString = "\"" + sys::FormatText("%suninst.exe", installDir.c_str()) + "\"";
  const std::string key = UninstallKeyPath(profile);

  sys::RegistryKey values(registry);
  values.WriteString(key, "DisplayName", profile.displayNameAnsi);
  WritePath(registry, key, "UninstallString", uninstallString);
  WritePath(registry, key, "DisplayIcon", displayIcon);
  values.WriteString(key, "DisplayVersion", profile.displayVersion);
  values.WriteString(key, "Publisher", profile.publisher);
}

std::optional<std::string> RegisteredInstallFolder(const product::InstallerProfile& profile,
                                                   const platform::RegistryFile& registry) {
  // The registry file keeps Unicode text, whichever way the value was written.
  const std::optional<std::string> value = registry.ReadString(UninstallKeyPath(profile), "UninstallString");
  constexpr std::string_view kProgram = "uninst.exe\"";
  if (!value || value->size() < 2 + kProgram.size() || value->front() != '"' || !value->ends_with(kProgram)) {
    return std::nullopt;
  }
  std::string folder = value->substr(1, value->size() - 1 - kProgram.size());
  if (folder.empty() || folder.front() != '/' || folder.back() != '/') return std::nullopt;
  return folder;
}

}  // namespace install
