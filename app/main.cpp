// The installer program: one product, its profile compiled in. Without arguments it shows its
// window and exits with code 0 in every case; --unattended installs from a terminal and exits
// with the outcome's code (app/exit_codes.h).
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/exit_codes.h"
#include "app/installer_process.h"
#include "app/installer_session.h"
#include "app/launch_options.h"
#include "app/unattended_session.h"
#include "platform/file_version_note.h"
#include "platform/own_folders.h"
#include "platform/write_all.h"
#include "product/install_scope.h"
#include "product/installer_profile.h"
#include "resources/embedded.h"
#include "sys/format.h"
#include "sys/process/environment.h"
#include "ui/ui_language.h"
#include "ui/window_services.h"

PLATFORM_FILE_VERSION(VANTORIA_VERSION_MAJOR, VANTORIA_VERSION_MINOR, VANTORIA_VERSION_PATCH, VANTORIA_VERSION_TWEAK);

namespace {

constexpr const char* kProgram = "VantoriaSetup";

void Print(int fd, std::string_view text) { platform::WriteAll(fd, text.data(), text.size()); }

// The licence agreement the window shows in `language` (the profile's in that language, else the
// Chinese one linked into the program), with the line breaks of a terminal.
std::string LicenceForTerminal(const product::InstallerProfile& profile, ui::Language language) {
  const std::string_view folder = ui::LanguageFolder(language);  // "lang\\en_US"
  const auto own = profile.licences.find(folder.substr(folder.find_last_of('\\') + 1));
  std::string_view stored;
  if (own != profile.licences.end()) {
    stored = own->second;
  } else {
    const auto bytes = resources::LicenceText();
    stored = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::string text;
  text.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') continue;
    text.push_back(stored[i]);
  }
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const product::InstallerProfile& profile = product::CompiledProfile();

  // The command line is read before anything is decided or changed for the run.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const app::ParsedLaunchOptions parsed = app::ParseLaunchOptions(args);
  if (parsed.error) {
    Print(STDERR_FILENO, sys::FormatText("%s: %s\nTry '%s --help'.\n", kProgram, parsed.error->c_str(), kProgram));
    return app::ToInt(app::ExitCode::kBadArguments);
  }
  const app::LaunchOptions& options = parsed.options;
  switch (options.mode) {
    case app::LaunchOptions::Mode::kHelp:
      Print(STDOUT_FILENO, app::UsageText(kProgram));
      return 0;
    case app::LaunchOptions::Mode::kVersion:
      Print(STDOUT_FILENO, sys::FormatText("%s %d.%d.%d.%d\n", kProgram, VANTORIA_VERSION_MAJOR, VANTORIA_VERSION_MINOR,
                                           VANTORIA_VERSION_PATCH, VANTORIA_VERSION_TWEAK));
      return 0;
    case app::LaunchOptions::Mode::kLicence:
      Print(STDOUT_FILENO, LicenceForTerminal(profile, ui::DesktopLanguage(sys::Environment::OfThisProcess())));
      return 0;
    case app::LaunchOptions::Mode::kUnattended:
    case app::LaunchOptions::Mode::kWindow:
      break;
  }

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

  if (options.mode == app::LaunchOptions::Mode::kUnattended) {
    return app::RunInstallerProcess(
        profile, scope,
        [&profile, &options, &given, &scope]() -> std::unique_ptr<app::UiSession> {
          return std::make_unique<app::UnattendedSession>(profile, options,
                                                          app::DefaultUnattendedServices(profile, given, scope));
        },
        [] {
          Print(STDERR_FILENO,
                sys::FormatText("%s: another copy of the installer is running; nothing was done\n", kProgram));
          return app::ToInt(app::ExitCode::kAlreadyRunning);
        });
  }
  // The desktop's language, chosen once: every text of the window follows it.
  const ui::Language language = ui::DesktopLanguage(given);
  app::RunInstallerProcess(profile, scope, [&profile, &given, &scope, language]() -> std::unique_ptr<app::UiSession> {
    return std::make_unique<app::InstallerSession>(profile, ui::DefaultWindowServices(profile, given, scope),
                                                   toolkit::ToolkitOptions{}, language);
  });
  return 0;
}
