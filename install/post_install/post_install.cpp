#include "install/post_install/post_install.h"

#include <filesystem>
#include <system_error>

#include "sys/format.h"
#include "sys/process/command_line.h"
#include "sys/text.h"

namespace install {
namespace {

void RegisterEach(const std::string& list, const std::string& installDir, const sys::ProcessLauncher& launcher) {
  for (const std::string& piece : sys::SplitText(list, "|")) {
    // A leading, doubled or trailing bar leaves an empty piece: nothing to register.
    if (piece.empty()) continue;
    launcher.registerDll(installDir + piece);
  }
}

}  // namespace

void PostInstall(const product::InstallerProfile& profile, const std::string& installDir, int osBits,
                 const sys::ProcessLauncher& launcher) {
  if (!profile.relateFileTool.empty()) {
    const std::string tool = installDir + profile.relateFileTool;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(tool, ec))) {
      launcher.shellOpen(tool, "relatefile");
      const std::string& dll = osBits == 32 ? profile.relateDll32 : profile.relateDll64;
      // The parameters are split into arguments before the program sees them; quoting keeps a
      // folder with blanks or quotes in one "regdll=" argument.
      launcher.shellOpen(tool, "regdll=" + sys::QuoteArgument(sys::FormatText("%s%s", installDir.c_str(), dll.c_str())));
    }
  }
  if (!profile.postRunExe.empty()) launcher.shellOpen(installDir + profile.postRunExe, profile.postRunArgs);
  if (!profile.regDlls.empty()) {
    const std::string& list = profile.regDlls64.empty() || osBits == 32 ? profile.regDlls : profile.regDlls64;
    RegisterEach(list, installDir, launcher);
  }
  if (!profile.regDllsAll.empty()) RegisterEach(profile.regDllsAll, installDir, launcher);
}

}  // namespace install
