// The installer program: one product, its profile compiled in, no command-line options, exit
// code 0 in every case.
#include <memory>

#include "app/installer_process.h"
#include "product/installer_profile.h"
#include "app/installer_session.h"
#include "platform/file_version_note.h"
#include "sys/process/environment.h"
#include "ui/window_services.h"

PLATFORM_FILE_VERSION(VANTORIA_VERSION_MAJOR, VANTORIA_VERSION_MINOR, VANTORIA_VERSION_PATCH, VANTORIA_VERSION_TWEAK);

int main() {
  // The environment as the desktop gave it, before the toolkit sets anything for the installer's
  // own use: the programs the installer starts get this one.
  const sys::Environment given = sys::Environment::OfThisProcess();
  const product::InstallerProfile& profile = product::CompiledProfile();
  app::RunInstallerProcess(profile, [&profile, &given]() -> std::unique_ptr<app::UiSession> {
    return std::make_unique<app::InstallerSession>(profile, ui::DefaultWindowServices(profile, given));
  });
  return 0;
}
