#include "install/registration/uninstall_entry.h"

#include "sys/format.h"
#include "sys/registry_key.h"
#include "sys/text.h"

namespace install {

std::string UninstallKeyPath(const app::InstallerProfile& profile) {
  return sys::FormatText("%s%s", profile.uninstallKeyRoot.c_str(), sys::ToAnsi(profile.productDirName).c_str());
}

void RegisterUninstall(const app::InstallerProfile& profile, const std::string& installDir, int osBits,
                       platform::RegistryFile& registry) {
  const std::string dirAnsi = sys::ToAnsi(installDir);
  const std::string mainExeAnsi = sys::ToAnsi(osBits == 64 && !profile.mainExe64.empty() ? profile.mainExe64 : profile.mainExe);
  const std::string displayIcon = sys::FormatText("%s%s", dirAnsi.c_str(), mainExeAnsi.c_str());
  // In quotes, so that a folder with blanks cannot be read as a shorter program path.
  const std::string uninstallString = "\"" + sys::FormatText("%suninst.exe", dirAnsi.c_str()) + "\"";
  const std::string key = UninstallKeyPath(profile);

  sys::RegistryKey values(registry);
  values.WriteString(key, "DisplayName", profile.displayNameAnsi);
  values.WriteString(key, "UninstallString", uninstallString);
  values.WriteString(key, "DisplayIcon", displayIcon);
  values.WriteString(key, "DisplayVersion", profile.displayVersion);
  values.WriteString(key, "Publisher", profile.publisher);
}

}  // namespace install
