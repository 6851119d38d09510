#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "product/install_context.h"
#include "product/install_scope.h"
#include "install/job/job_failure.h"
#include "product/installer_profile.h"
#include "install/extract/package_extraction.h"
#include "install/shortcuts/shell_folders.h"
#include "net/http_client.h"
#include "sys/process/environment.h"
#include "sys/process/process_launcher.h"

namespace install {

// The steps of an installation, each replaceable (tests run the sequence without the network or
// the desktop). An unset step is skipped; an unset download counts as a failed one.
struct JobSteps {
  // The package file the download fills and extraction reads; deleted after extraction.
  std::filesystem::path packageFile;

  // Notes that an installation into `installDir` has begun, before anything is made or written
  // there, so that the next start finds the folder should this run end midway (see
  // CompleteInterruptedInstallations); `madeFrom` is the highest folder the job is about to
  // make for it (empty: none). The job's first step.
  std::function<void(const std::string& installDir, const std::filesystem::path& madeFrom)> noteInstallStarted;
  // The installation into `installDir` has ended: failed with the folder as it was, or
  // registered. The job's last word on the folder.
  std::function<void(const std::string& installDir)> noteInstallEnded;

  // Makes the install folder and makes sure it can be written. Nothing when it is usable.
  std::function<std::optional<JobFailure>(const std::string& installDir)> prepareInstallFolder;

  // Nothing when the package file is present; otherwise why not (kPackageNotDelivered with the
  // cause). Ends soon after the context's stop is asked for.
  std::function<std::optional<JobFailure>(const product::InstallContext&, const net::HttpClient::ProgressFunction&)>
      downloadPackage;
  // Checks the delivered package before anything is extracted; nothing when it may be installed.
  // Unset: every delivered package is accepted.
  std::function<std::optional<JobFailure>(const product::InstallContext&, const std::filesystem::path& packageFile)>
      verifyPackage;
  // Installs the package in context.installDir(), all or nothing (ExtractPackage), keeping in the
  // commit's journal what the registration needs until retireCommit. Unset: nothing is
  // extracted, which counts as installed.
  std::function<ExtractionResult(const product::InstallContext&, const std::filesystem::path& packageFile,
                                 const std::string& installDir, const ExtractionProgress& progress)>
      extractPackage;
  // Once the package is in place: removes what the new version no longer has (and the previous
  // installation put there) and records what is installed now. Best effort.
  std::function<void(const product::InstallContext&)> recordInstalledFiles;
  // After the registration (uninstall entry, record, links): the commit's journal goes
  // (RetireJournal).
  std::function<void(const std::string& installDir)> retireCommit;
  std::function<void(const product::InstallContext&)> registerUninstall;
  std::function<void(const product::InstallContext&)> writeInstallRecord;
  std::function<void(const product::InstallContext&)> createShortcuts;
  std::function<void(const product::InstallContext&)> postInstall;
  std::function<bool(const std::string& program, const std::string& workingFolder)> launchAsDesktopUser;
  // The "succeed" statistics event.
  std::function<void(const product::InstallContext&)> reportSucceeded;
  // The "error" statistics event of a failed job, sent once the window has heard of the failure.
  std::function<void(const product::InstallContext&)> reportFailed;
};

// The machine the real steps work on. Every field has a default taken from the desktop.
struct JobEnvironment {
  // Empty: net::PackageFilePath(profile).
  std::filesystem::path packageFile;
  // Empty: platform::RegistryFile::DefaultPath().
  std::filesystem::path registryFile;
  // Empty: platform::PrivateTempFolder() (where replaced files wait for deletion).
  std::filesystem::path tempFolder;
  // Unset: looked up in the registry file and the desktop when the shortcut step runs.
  std::optional<ShortcutFolders> shortcutFolders;
  // Unset members: sys::SystemProcessLauncher(programEnvironment).
  sys::ProcessLauncher launcher;
  // The environment the started programs get: the one the installer was given at its start.
  // Unset: this process's environment when the steps are made.
  std::optional<sys::Environment> programEnvironment;
  // For whom the installation is made. Per machine: the uninstall entry goes to the machine's
  // registry file, the menu entries to its applications folder (unless shortcutFolders says
  // otherwise), the desktop link to the desktop user's desktop with their rights (none without a
  // desktop user), and the "卸载" entry asks for administrator rights. The default: per user.
  product::InstallScope scope;
};

// The real steps: NotePendingInstall and ForgetPendingInstall, MakeUsableFolder, DownloadPackage,
// the publisher's signature when profile.publisherKey is set (CheckPackageSignature),
// ExtractPackage and RetireJournal, the record of the installed files, RegisterUninstall,
// WriteInstallRecord (with the
// system clock), CreateShortcuts, PostInstall, LaunchAsDesktopUser and StatsReporter, for
// `profile` (copied) on `environment`.
//
// With a publisher key, over a folder that already holds an installation, the download is by
// the difference first (DownloadByDifference: only the entries the folder lacks, each checked
// against the signed entry index), and by the whole package, with its own checks, whenever that
// cannot be done.
JobSteps DefaultJobSteps(const product::InstallerProfile& profile, JobEnvironment environment = {});

}  // namespace install
