/*
 * Gathers the folders that earlier installations may have left unfinished, from the pending notes
 * and the uninstall entry, and settles them one after another. RecoverInstallFolder reports each
 * folder's state: a registration note it returns is turned back into a context and run through the
 * job's own steps, and without one an uncompleted run's empty folders are removed. The pending
 * note goes last, so a start-up killed midway finds the folder again next time.
 */
#include "install/job/interrupted_install.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "install/extract/pending_installs.h"
#include "install/extract/reboot_deletion.h"
#include "install/job/made_folders.h"
#include "install/job/registration_note.h"
#include "install/registration/uninstall_entry.h"
#include "platform/registry_file.h"
#include "platform/temp_folder.h"

namespace install {
namespace {

// The folders from `folder` up to `madeFrom`, deepest first.
std::vector<std::filesystem::path> FoldersUpTo(const std::filesystem::path& folder, const std::filesystem::path& madeFrom) {
  std::vector<std::filesystem::path> folders;
  if (madeFrom.empty()) return folders;
  const std::filesystem::path top = madeFrom.lexically_normal();
  // With folder /home/u/apps/x/ and madeFrom /home/u/apps this gives /home/u/apps/x, then
  // /home/u/apps. Deepest first matters to the removal: a parent can only be empty once its child
  // is gone.
  for (std::filesystem::path at = folder.lexically_normal(); !at.empty() && at != at.root_path(); at = at.parent_path()) {
    // A path ending in a slash has an empty last part, and its parent_path is the same folder
    // without the slash; skipping it keeps the folder from being listed twice.
    if (!at.has_filename()) continue;
    folders.push_back(at);
    if (at == top) return folders;
  }
  return {};  // not above it after all: nothing is taken for made
}

}  // namespace

std::vector<InterruptedInstall> CompleteInterruptedInstallations(const product::InstallerProfile& profile,
                                                                 JobEnvironment environment) {
  const std::filesystem::path registryPath =
      environment.registryFile.empty() ? platform::RegistryFile::DefaultPath() : environment.registryFile;
  platform::RegistryFile registry(registryPath);

  std::vector<PendingInstall> folders = PendingInstalls(registry);
  // An installation for every user names its folder in the machine's registry file.
  const platform::RegistryFile machine(environment.scope.machine.registryFile,
                                       platform::RegistryFile::Hive::kLocalMachine);
  if (std::optional<std::string> installed =
          RegisteredInstallFolder(profile, environment.scope.perMachine() ? machine : registry)) {
    const std::filesystem::path registered = std::filesystem::path(*installed).lexically_normal();
    // The uninstall entry may end in a slash where the note does not: a noted /opt/x also matches
    // a registered /opt/x/, so the folder is not handled twice.
    const bool listed = std::any_of(folders.begin(), folders.end(), [&](const PendingInstall& p) {
      return p.installDir.lexically_normal() == registered || p.installDir.lexically_normal() / "" == registered;
    });
    // With madeFrom empty, FoldersUpTo returns nothing, so no folder is removed on the strength of
    // the uninstall entry alone.
    if (!listed) folders.push_back({*installed, {}});
  }
  std::vector<InterruptedInstall> found;
  if (folders.empty()) return found;

  CommitOptions options;
  options.tempFolder = environment.tempFolder.empty()
                           ? platform::PrivateTempFolder().value_or(std::filesystem::path())
                           : environment.tempFolder;
  options.scheduleDeleteAtReboot = DeleteAtRebootVia(registry);
  std::optional<JobSteps> steps;  // made only when a registration is to be done

  for (const PendingInstall& pending : folders) {
    InterruptedInstall done;
    done.installDir = pending.installDir;
    done.recovery = RecoverInstallFolder(pending.installDir, options);
    if (done.recovery.registration) {
      if (std::optional<product::InstallContextPtr> context = ContextFromRegistrationNote(*done.recovery.registration)) {
        if (!steps) steps = DefaultJobSteps(profile, environment);
        if (steps->registerUninstall) steps->registerUninstall(**context);
        if (steps->writeInstallRecord) steps->writeInstallRecord(**context);
        if (steps->createShortcuts) steps->createShortcuts(**context);
        done.registered = true;
      }
      // Comes after the steps so that a kill during them leaves the journal for the next start; a
      // note that yields no context retires it too.
      RetireJournal(pending.installDir);
    } else if (done.recovery.outcome != Recovery::Outcome::kCompleted) {
      // Nothing was installed by that run: a folder it made goes again while it is empty.
      RemoveEmptyFolders(FoldersUpTo(pending.installDir, pending.madeFrom));
    }
    ForgetPendingInstall(registry, pending.installDir);
    if (done.recovery.outcome != Recovery::Outcome::kNothing || done.registered) found.push_back(std::move(done));
  }
  return found;
}

}  // namespace install
