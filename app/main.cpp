// The installer program: one product, its profile compiled in, no command-line options, exit
// code 0 in every case.
#include <memory>

#include "app/installer_process.h"
#include "product/install_scope.h"
#include "product/installer_profile.h"
#include "app/installer_session.h"
#include "platform/file_version_note.h"
#include "platform/own_folders.h"
#include "sys/process/environment.h"
#include "ui/ui_language.h"
#include "ui/window_services.h"

PLATFORM_FILE_VERSION(VANTORIA_VERSION_MAJOR, VANTORIA_VERSION_MINOR, VANTORIA_VERSION_PATCH, VANTORIA_VERSION_TWEAK);

int main() {
  const product::InstallerProfile& profile = product::CompiledProfile();
  // Who runs the installer decides, once, for whom it installs.
  const product::InstallScope scope =
      product::DecideInstallScope(product::SystemScopeSources(profile, sys::Environment::OfThisProcess()));
  if (scope.perMachine()) platform::LetEveryoneReadNewFiles();
  // Root's downloads, registry file and lock, and what the programs it starts as root write,
  // stay root's own, never in the desktop user's home.
  if (scope.desktopUser) platform::KeepOwnFoldersOutOf(scope.desktopUser->home);
  // The environment as the desktop gave it, before the toolkit sets anything for the installer's
  // own use: the programs the installer starts get this one.
  const sys::Environment given = sys::Environment::OfThisProcess();
  // The desktop's language, chosen once: every text of the window follows it.
  const ui::Language language = ui::DesktopLanguage(given);
  app::RunInstallerProcess(profile, scope, [&profile, &given, &scope, language]() -> std::unique_ptr<app::UiSession> {
    return std::make_unique<app::InstallerSession>(profile, ui::DefaultWindowServices(profile, given, scope),
                                                   toolkit::ToolkitOptions{}, language);
  });
  return 0;
}
