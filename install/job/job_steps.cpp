#include "install/job/job_steps.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "crypto/minisign_key.h"
#include "install/delta/difference_download.h"
#include "install/delta/dropped_files.h"
#include "install/delta/package_difference.h"
#include "install/extract/install_commit.h"
#include "install/extract/package_extraction.h"
#include "install/extract/pending_installs.h"
#include "install/extract/reboot_deletion.h"
#include "install/extract/streamed_staging.h"
#include "install/job/registration_note.h"
#include "install/post_install/post_install.h"
#include "install/record/install_record.h"
#include "install/registration/uninstall_entry.h"
#include "install/shortcuts/shortcuts.h"
#include "install/trust/package_trust.h"
#include "net/download_taps.h"
#include "net/package_download.h"
#include "net/stats_reporter.h"
#include "platform/registry_file.h"
#include "platform/root_only_folder.h"
#include "platform/temp_folder.h"
#include "platform/usable_folder.h"
#include "sys/log/run_log.h"
#include "zip/zip_archive.h"

namespace install {
namespace {

// What one run of the steps learns on the way and hands to the later steps.
struct RunState {
  DeliveredPackage delivered;
  // What is staged while the whole package arrives; its decoding goes on into the extraction.
  std::unique_ptr<StreamedStaging> streamed;
  // The entries the difference brought; unset when the whole package came.
  std::optional<DifferenceDelivery> difference;
  // What the installation puts in place, once it is known.
  std::optional<InstalledFiles> installed;
};

}  // namespace

JobSteps DefaultJobSteps(const product::InstallerProfile& profileIn, JobEnvironment environment) {
  auto profile = std::make_shared<const product::InstallerProfile>(profileIn);
  auto registry = std::make_shared<platform::RegistryFile>(
      environment.registryFile.empty() ? platform::RegistryFile::DefaultPath() : environment.registryFile);
  const sys::ProcessLauncher system = sys::SystemProcessLauncher(
      environment.programEnvironment ? std::move(*environment.programEnvironment) : sys::Environment::OfThisProcess());
  sys::ProcessLauncher launcher = environment.launcher;
  if (!launcher.launchAsDesktopUser) launcher.launchAsDesktopUser = system.launchAsDesktopUser;
  if (!launcher.shellOpen) launcher.shellOpen = system.shellOpen;
  if (!launcher.registerDll) launcher.registerDll = system.registerDll;

  JobSteps steps;
  steps.packageFile = environment.packageFile.empty() ? net::PackageFilePath(*profile) : environment.packageFile;

  steps.noteInstallStarted = [registry](const std::string& installDir, const std::filesystem::path& madeFrom) {
    NotePendingInstall(*registry, {installDir, madeFrom});
  };
  steps.noteInstallEnded = [registry](const std::string& installDir) { ForgetPendingInstall(*registry, installDir); };

  const bool forEveryUser = environment.scope.perMachine();
  steps.prepareInstallFolder = [forEveryUser](const std::string& installDir) -> std::optional<JobFailure> {
    // Root writes for every user only where no other user could move its writes elsewhere.
    if (forEveryUser && !platform::OnlyRootCanChange(installDir)) {
      return JobFailure{JobFailureCause::kInstallFolderUnusable,
                        "the install folder " + installDir + " could be changed by a user other than root"};
    }
    const std::error_code error = platform::MakeUsableFolder(installDir);
    if (!error) return std::nullopt;
    return JobFailure(JobFailureCause::kInstallFolderUnusable,
                      "the install folder " + installDir + " cannot be made or written: " + error.message(),
                      product::CauseOfWriteError(error.value()), 0, error.value());
  };

  // Without a private temporary folder, replaced files wait in the install folder.
  const auto extractionEnvironment = [registry, tempFolder = environment.tempFolder] {
    ExtractionEnvironment extraction;
    extraction.tempFolder = tempFolder.empty() ? platform::PrivateTempFolder().value_or(std::filesystem::path())
                                               : tempFolder;
    extraction.scheduleDeleteAtReboot = DeleteAtRebootVia(*registry);
    return extraction;
  };

  // With a publisher key the signature comes first, over the connection the package then reuses,
  // and the package is hashed from the download's buffer as it is written; the check takes both.
  // The whole package's entries are staged as they arrive (StreamedStaging), in the staging area
  // only: the extraction takes them once the signature holds (with a key), and they go with the
  // staging area otherwise.
  const bool checked = !profile->publisherKey.empty();
  auto state = std::make_shared<RunState>();
  steps.downloadPackage = [profile, packageFile = steps.packageFile, checked, state, extractionEnvironment](
                              const product::InstallContext& context,
                              const net::HttpClient::ProgressFunction& progress) -> std::optional<JobFailure> {
    const auto notDelivered = [](const net::FetchResult& fetched) -> std::optional<JobFailure> {
      if (fetched.present) return std::nullopt;
      return JobFailure(JobFailureCause::kPackageNotDelivered, fetched.error, fetched.cause, fetched.status,
                        fetched.systemError);
    };
    net::PackageDownloadOptions options;
    options.packageFile = packageFile;
    options.stop = context.stopToken();
    // The job reports the failure, once the window knows of it.
    options.reportFailure = [](const product::InstallContext&) {};
    // A transfer cut short (the user left, the network went) is continued by the next run.
    options.keepUnfinished = true;
    *state = {};
    if (packageFile.empty()) return notDelivered(net::DownloadPackage(*profile, context, progress, options));
    // The whole package, its entries staged as they come.
    const auto downloadWhole = [&](net::DownloadTap* hash) -> std::optional<JobFailure> {
      SettleUnfinishedCommit(context.installDir(), extractionEnvironment());
      auto staging = std::make_unique<StreamedStaging>(context.installDir());
      net::DownloadTaps both{hash, staging.get()};
      options.tap = hash == nullptr ? (staging->IsOpen() ? staging.get() : nullptr)
                                    : (staging->IsOpen() ? static_cast<net::DownloadTap*>(&both) : hash);
      const net::FetchResult fetched = net::DownloadPackage(*profile, context, progress, options);
      if (!fetched) return notDelivered(fetched);  // what was staged goes with `staging`
      if (staging->IsOpen() && staging->Finish(packageFile)) state->streamed = std::move(staging);
      return std::nullopt;
    };
    if (!checked) return downloadWhole(nullptr);
    net::HttpClient client(*profile);
    WrittenFileHash hash;
    options.client = &client;
    state->delivered.signature = FetchSignatureAhead(client, *profile, packageFile);
    const std::optional<crypto::MinisignPublicKey> key = crypto::ParseMinisignPublicKey(profile->publisherKey);
    if (state->delivered.signature && key && HoldsInstallation(context.installDir())) {
      DifferenceDownload difference = DownloadByDifference(client, *profile, *key, *state->delivered.signature,
                                                           context.installDir(), packageFile, progress);
      if (difference.delivery) {
        state->installed = difference.delivery->installed;
        state->difference = std::move(difference.delivery);
        // A whole download an earlier run left unfinished is of no more use.
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(packageFile.string() + ".part"), ignored);
        std::filesystem::remove(std::filesystem::path(packageFile.string() + ".part.version"), ignored);
        return std::nullopt;
      }
      std::fprintf(stderr, "VantoriaSetup: the whole package is fetched: %s\n", difference.fallbackReason.c_str());
    }
    if (std::optional<JobFailure> failure = downloadWhole(&hash)) {
      *state = {};
      return failure;
    }
    state->delivered.hashed = hash.Finish(packageFile);
    return std::nullopt;
  };

  if (checked) {
    steps.verifyPackage = [profile, state](const product::InstallContext& context,
                                           const std::filesystem::path& packageFile) {
      // The entries the difference brought were each checked against the index the key signed.
      if (state->difference) return std::optional<JobFailure>();
      const DeliveredPackage taken = std::exchange(state->delivered, {});
      net::PackageDownloadOptions attempts;
      attempts.stop = context.stopToken();
      std::optional<JobFailure> refused = CheckPackageSignature(*profile, packageFile, attempts, taken);
      if (refused) state->streamed.reset();  // nothing of a package that is not trusted stays
      return refused;
    };
  }

  steps.extractPackage = [state, extractionEnvironment](
                              const product::InstallContext& context, const std::filesystem::path& packageFile,
                              const std::string& installDir, const ExtractionProgress& progress) {
    // The folder held every entry already: nothing to extract.
    if (state->difference && state->difference->fetchedEntries == 0) return ExtractionResult{};
    ExtractionEnvironment extraction = extractionEnvironment();
    if (!state->installed) {
      // Every entry of the package by the name it is extracted under (no hashes: the whole
      // package's entries are not hashed one by one), listed as the extraction reads them.
      state->installed = InstalledFiles{};
      extraction.entryRead = [&listed = *state->installed](const zip::ZipEntry& entry, bool isFolder) {
        InstalledFile file;
        file.name = entry.name;
        file.folder = isFolder;
        listed.files.push_back(std::move(file));
      };
    }
    extraction.registration = RegistrationNote(context);
    extraction.streamed = state->streamed.get();
    // The job deletes the package afterwards in any case; deleted before the flush, its bytes are
    // never written to disk.
    extraction.packageRead = [&packageFile] {
      std::error_code ignored;
      std::filesystem::remove(packageFile, ignored);
    };
    extraction.packageDeleted = true;
    ExtractionResult result = ExtractPackage(packageFile, installDir, progress, extraction);
    state->streamed.reset();
    return result;
  };

  steps.retireCommit = [](const std::string& installDir) { RetireJournal(installDir); };

  steps.recordInstalledFiles = [state](const product::InstallContext& context) {
    if (!state->installed) return;
    const std::string& installDir = context.installDir();
    if (const std::optional<InstalledFiles> previous = ReadInstalledFiles(installDir)) {
      RemoveDroppedFiles(installDir, DroppedFiles(*previous, *state->installed));
    }
    WriteInstalledFiles(installDir, *state->installed);
    *state = {};
  };

  const product::InstallScope scope = environment.scope;
  steps.registerUninstall = [profile, registry, scope](const product::InstallContext& context) {
    if (!scope.perMachine()) {
      RegisterUninstall(*profile, context.installDir(), context.osBits(), *registry);
      sys::Log("the uninstall entry is in " + registry->path().string());
      return;
    }
    platform::RegistryFile machine(scope.machine.registryFile, platform::RegistryFile::Hive::kLocalMachine);
    RegisterUninstall(*profile, context.installDir(), context.osBits(), machine);
    sys::Log("the uninstall entry is in " + machine.path().string());
  };

  steps.writeInstallRecord = [](const product::InstallContext& context) {
    WriteInstallRecord(context, std::chrono::system_clock::now());
    sys::Log("the install record is " + context.installDir() + "main.ini");
  };

  steps.createShortcuts = [profile, registry, scope, folders = environment.shortcutFolders](
                              const product::InstallContext& context) {
    if (!scope.perMachine()) {
      const ShortcutFolders where = folders ? *folders : ShortcutFolders::LookUp(*registry);
      CreateShortcuts(*profile, context.installDir(), context.osBits(), where);
      sys::Log("the shortcuts are in " + where.desktop.string() + " and " + where.programs.string());
      return;
    }
    ShortcutRights rights;
    rights.desktopAccount = scope.DesktopAccount();
    rights.uninstallAsAdministrator = true;
    const ShortcutFolders where = folders ? *folders : ShortcutFolders::ForMachine(scope);
    CreateShortcuts(*profile, context.installDir(), context.osBits(), where, rights);
    sys::Log("the shortcuts are in " + (where.desktop.empty() ? std::string("no desktop") : where.desktop.string()) +
             " and " + where.programs.string());
  };

  steps.postInstall = [profile, launcher](const product::InstallContext& context) {
    PostInstall(*profile, context.installDir(), context.osBits(), launcher);
  };

  steps.launchAsDesktopUser = launcher.launchAsDesktopUser;

  steps.reportSucceeded = [profile](const product::InstallContext& context) {
    net::StatsReporter(*profile).Report(context, context.appId(), "succeed", "install", context.channelPos());
  };

  steps.reportFailed = [profile](const product::InstallContext& context) {
    net::StatsReporter(*profile).Report(context, context.appId(), "error", "install", context.channelPos());
  };
  return steps;
}

}  // namespace install
