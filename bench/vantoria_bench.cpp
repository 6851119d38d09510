// The installer's own parts, run one at a time on the benchmark's inputs:
//
//   vantoria_bench extract PACKAGE INSTALL_DIR TEMP_FOLDER
//       install::ExtractPackage, with the job's progress function
//   vantoria_bench commit PACKAGE INSTALL_DIR TEMP_FOLDER
//       install::StagePackage, then the staged files flushed (neither timed), then
//       install::CommitPackage alone with its flushes: the journal, the renames, the flush of the
//       install folder and the removal of the replaced files
//   vantoria_bench download URL CA_FILE TARGET
//       net::HttpClient::DownloadFile, with the job's download-progress function feeding the
//       job's route to the window (install::WindowNotifier) on a stand-in UI thread
//   vantoria_bench install CA_FILE INSTALL_DIR [signed|unsigned]
//       install::InstallJob::Run with the real steps of the compiled profile (download, the
//       publisher's signature, extraction, uninstall entry, install record, shortcuts, post-install
//       actions, "succeed" report) in the folders that HOME and XDG_* name; programs are not
//       started. "unsigned" clears the profile's publisher key (no signature is fetched or
//       checked); "signed" insists on one.
//   vantoria_bench compare PACKAGE INDEX INSTALL_DIR
//       install::ComparePackage without a record of the installed files: every installed file
//       is hashed and compared with the package's entry index (what an upgrade by the difference
//       does before it fetches anything, at its dearest)
//
// Each prints one JSON line (what it did and how long it took) and exits 0 when the part did its
// work, 1 otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "product/install_context.h"
#include "product/installer_profile.h"
#include "bench/bench_ui_thread.h"
#include "install/delta/package_difference.h"
#include "install/delta/package_index.h"
#include "install/extract/package_extraction.h"
#include "install/job/install_job.h"
#include "install/job/job_steps.h"
#include "net/http_client.h"
#include "platform/read_file.h"
#include "platform/unique_fd.h"
#include "zip/byte_source.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Usage() {
  std::fprintf(stderr,
               "usage: vantoria_bench extract PACKAGE INSTALL_DIR TEMP_FOLDER\n"
               "       vantoria_bench commit PACKAGE INSTALL_DIR TEMP_FOLDER\n"
               "       vantoria_bench download URL CA_FILE TARGET\n"
               "       vantoria_bench install CA_FILE INSTALL_DIR [signed|unsigned]\n"
               "       vantoria_bench compare PACKAGE INDEX INSTALL_DIR\n");
  return 2;
}

int Extract(const std::filesystem::path& package, const std::filesystem::path& installDir,
            const std::filesystem::path& tempFolder) {
  install::ExtractionEnvironment environment;
  environment.tempFolder = tempFolder;
  // The flush that ends every extraction is timed on its own (the peers do not flush).
  environment.flush = false;
  int entries = 0;
  int lastPercent = 0;
  const auto start = Clock::now();
  const install::ExtractionResult result = install::ExtractPackage(
      package, installDir,
      [&](int index, int count) {
        entries = count;
        lastPercent = install::ExtractionPercent(index, count);
      },
      environment);
  const double seconds = SecondsSince(start);
  const auto flushStart = Clock::now();
  platform::UniqueFd folder(::open(installDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool flushed = folder.valid() && ::syncfs(folder.get()) == 0;
  const double flushSeconds = SecondsSince(flushStart);
  std::printf(
      "{\"part\":\"extract\",\"seconds\":%.6f,\"flush_seconds\":%.6f,\"entries\":%d,\"last_percent\":%d}\n",
      seconds, flushSeconds, entries, lastPercent);
  return entries > 0 && result.installed() && flushed ? 0 : 1;
}

int Commit(const std::filesystem::path& package, const std::filesystem::path& installDir,
           const std::filesystem::path& tempFolder) {
  install::ExtractionEnvironment environment;
  environment.tempFolder = tempFolder;
  environment.flush = false;
  install::StagedPackage staged = install::StagePackage(package, installDir, {}, environment);
  if (!staged.result.installed()) return 1;
  // The staged data goes to disk first, untimed: what the commit's first flush then finds to do
  // is the commit's own.
  if (::syncfs(staged.installFolder.fd()) != 0) return 1;
  environment.flush = true;
  int renames = 0;
  environment.beforeRename = [&renames](int, int) { ++renames; };
  const auto start = Clock::now();
  const install::ExtractionResult result = install::CommitPackage(staged, environment);
  const double seconds = SecondsSince(start);
  std::printf("{\"part\":\"commit\",\"seconds\":%.6f,\"renames\":%d}\n", seconds, renames);
  return renames > 0 && result.installed() ? 0 : 1;
}

int Download(const std::string& url, const std::string& caFile, const std::filesystem::path& target) {
  net::InitHttpGlobally();
  bench::BenchUiThread uiThread;
  if (!uiThread.Start()) return 1;
  const install::WindowNotifier notifier = uiThread.Notifier();
  // What InstallJob::Run hands to the download: every call goes on to the window's channel.
  const net::HttpClient::ProgressFunction progress = [notifier](std::int64_t total, std::int64_t received, double) {
    notifier.OnDownloadProgress(total, received);
    return true;
  };
  net::TransferSettings settings;
  settings.caBundlePath = caFile;
  net::HttpClient client(settings);
  const auto start = Clock::now();
  const bool ok = client.DownloadFile(progress, url, "", target);
  const double seconds = SecondsSince(start);
  uiThread.Stop();
  std::error_code ec;
  const auto size = std::filesystem::file_size(target, ec);
  std::printf("{\"part\":\"download\",\"seconds\":%.6f,\"ok\":%s,\"bytes\":%llu,\"ui_updates\":%ld}\n", seconds,
              ok ? "true" : "false", static_cast<unsigned long long>(ec ? 0 : size), uiThread.downloadUpdates());
  return ok ? 0 : 1;
}

int Install(const std::string& caFile, const std::string& installDir, const std::string& signature) {
  net::InitHttpGlobally();
  product::InstallerProfile profile = product::CompiledProfile();
  profile.caBundlePath = caFile;
  if (signature == "unsigned") profile.publisherKey.clear();
  if (signature == "signed" && profile.publisherKey.empty()) {
    std::fprintf(stderr, "vantoria_bench: the compiled profile has no publisher key\n");
    return 2;
  }

  auto context = std::make_shared<product::InstallContext>();
  product::Identity identity;
  identity.osBits = 64;
  identity.appId = profile.appId;
  identity.setupName = "VantoriaSetup_bench_local";
  identity.channelPos = "bench";
  identity.bdvid = "local";
  identity.osName = "linux";
  identity.machineId = "00000000000000000000000000000000";
  context->SetIdentity(identity);
  context->SetInstallDir(installDir);

  // Nothing is started: the package holds no product, and post-install actions may open links.
  install::JobEnvironment environment;
  environment.launcher.launchAsDesktopUser = [](const std::string&, const std::string&) { return false; };
  environment.launcher.shellOpen = [](const std::string&, const std::string&) { return false; };
  environment.launcher.registerDll = [](const std::string&) { return false; };

  bench::BenchUiThread uiThread;
  if (!uiThread.Start()) return 1;
  install::InstallJob job(profile, context, uiThread.Notifier(), install::DefaultJobSteps(profile, environment));
  const auto start = Clock::now();
  job.Run();
  const double seconds = SecondsSince(start);
  uiThread.Stop();
  const bool finished = context->IsInstallFinished();
  std::printf(
      "{\"part\":\"install\",\"seconds\":%.6f,\"finished\":%s,\"finish_page\":%s,\"download_updates\":%ld,"
      "\"stage_updates\":%ld,\"signed\":%s}\n",
      seconds, finished ? "true" : "false", uiThread.finishShown() ? "true" : "false", uiThread.downloadUpdates(),
      uiThread.stageUpdates(), profile.publisherKey.empty() ? "false" : "true");
  return finished ? 0 : 1;
}

int Compare(const std::filesystem::path& package, const std::filesystem::path& indexFile,
            const std::string& installDir) {
  std::string text;
  if (platform::ReadWholeFile(indexFile, text) != platform::ReadStatus::kOk) return 1;
  const install::PackageIndexParse parsed = install::ParsePackageIndex(text);
  const std::optional<zip::ByteSource> source = zip::ByteSource::OpenFile(package);
  if (!parsed.index || !source) return 1;
  const std::optional<zip::CentralDirectory> directory = zip::ReadCentralDirectory(*source);
  if (!directory) return 1;
  const auto start = Clock::now();
  const install::PackageComparison compared =
      install::ComparePackage(*parsed.index, *directory, installDir + "/", std::nullopt);
  const double seconds = SecondsSince(start);
  if (!compared.difference) {
    std::fprintf(stderr, "vantoria_bench: %s\n", compared.error.c_str());
    return 1;
  }
  std::printf("{\"part\":\"compare\",\"seconds\":%.6f,\"entries\":%zu,\"wanted\":%zu}\n", seconds,
              directory->records.size(), compared.difference->wanted.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string part = argv[1];
  if (part == "extract" && argc == 5) return Extract(argv[2], argv[3], argv[4]);
  if (part == "commit" && argc == 5) return Commit(argv[2], argv[3], argv[4]);
  if (part == "download" && argc == 5) return Download(argv[2], argv[3], argv[4]);
  if (part == "install" && argc == 4) return Install(argv[2], argv[3], "");
  if (part == "install" && argc == 5 && (std::string(argv[4]) == "signed" || std::string(argv[4]) == "unsigned")) {
    return Install(argv[2], argv[3], argv[4]);
  }
  if (part == "compare" && argc == 5) return Compare(argv[2], argv[3], argv[4]);
  return Usage();
}
