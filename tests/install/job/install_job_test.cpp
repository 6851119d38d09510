#include "install/job/install_job.h"

#include <cerrno>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "product/installer_profile.h"
#include "install/registration/uninstall_entry.h"
#include "platform/registry_file.h"
#include "tests/install/job/job_harness.h"
#include "sys/log/run_log.h"
#include "tests/support/memory_log.h"
#include "tests/support/run_tool.h"
#include "tests/support/isolated_home.h"
#include "threads/framework_thread.h"
#include "threads/thread_registry.h"

namespace {

namespace fs = std::filesystem;

using jobtest::Log;
using jobtest::RecordingWindow;
using jobtest::UiThread;

class InstallJobTest : public testsupport::IsolatedHomeTest {
 protected:
  void TearDown() override { jobtest::DestroyOnUiThread(window_); }
  void SetUp() override {
    ASSERT_TRUE(ui_.Start());
    window_ = std::make_unique<RecordingWindow>(notifications_);
    context_ = std::make_shared<product::InstallContext>();
    product::Identity identity;
    identity.osBits = 64;
    identity.appId = "qmvt";
    identity.channelPos = "ch01";
    identity.setupName = "Corvandel_ch01_77";
    context_->SetIdentity(identity);
    installDir_ = (home_.dataHome() / "Corvandel with space").string() + "/";
    context_->SetInstallDir(installDir_);
    fs::create_directories(installDir_);
    packageFile_ = home_.tmpDir() / "private" / "Corvandel.zip";

    install::JobEnvironment environment;
    environment.packageFile = packageFile_;
    environment.registryFile = home_.root() / "reg" / "HKCU.reg";
    environment.tempFolder = home_.tmpDir() / "private";
    environment.shortcutFolders = install::ShortcutFolders{home_.home() / "Desktop", home_.dataHome() / "applications",
                                                           std::nullopt};
    environment.launcher = sys::ProcessLauncher{
        [this](const std::string& program, const std::string& folder) {
          steps_.Add("launch " + program + " in " + folder);
          return false;  // the program is missing in most cases; the job goes on regardless
        },
        [this](const std::string& file, const std::string&) {
          steps_.Add("open " + file);
          return true;
        },
        [this](const std::string& dll) {
          steps_.Add("regdll " + dll);
          return true;
        },
    };
    jobSteps_ = install::DefaultJobSteps(profile_, environment);
    // The network stays out: the package is "downloaded" from a fixture, and the statistics
    // events are recorded.
    jobSteps_.reportSucceeded = [this](const product::InstallContext& context) {
      steps_.Add("report succeed " + context.appId() + " " + context.channelPos() +
                 (context.IsInstallFinished() ? " after finish flag" : ""));
    };
    jobSteps_.reportFailed = [this](const product::InstallContext& context) {
      steps_.Add("report error " + context.appId() + " " + context.channelPos());
    };
  }

  // The package file as the download leaves it.
  void DownloadDelivers(const fs::path& fixture) {
    jobSteps_.downloadPackage = [this, fixture](const product::InstallContext&, const net::HttpClient::ProgressFunction& progress) {
      steps_.Add("download");
      EXPECT_TRUE(progress(2000, 1000, 10.0));
      EXPECT_TRUE(progress(2000, 2000, 10.0));
      fs::create_directories(packageFile_.parent_path());
      fs::copy_file(fixture, packageFile_, fs::copy_options::overwrite_existing);
      return std::optional<install::JobFailure>();
    };
  }

  // A ZIP with `count` files made by the zip tool.
  fs::path MakeZip(int count) {
    const fs::path staging = home_.root() / ("staging" + std::to_string(count));
    const fs::path zip = home_.root() / ("fixture" + std::to_string(count) + ".zip");
    std::vector<std::string> argv = {"zip", "-q", "-j", zip.string()};
    for (int i = 0; i < count; ++i) {
      const fs::path file = staging / ("file" + std::to_string(i) + ".txt");
      testsupport::WriteFile(file, "content " + std::to_string(i));
      argv.push_back(file.string());
    }
    EXPECT_EQ(testsupport::RunTool(argv).exitCode, 0);
    return zip;
  }

  void RunJob() {
    install::InstallJob job(profile_, context_, window_->Notifier(), jobSteps_);
    job.Run();
    // Everything the job posted runs before this marker (a download value still held back by the
    // route is delivered before the job's next notification, and the job always has one).
    jobtest::DrainUiThread();
  }

  // What reached the window: the download values first, coalesced but always with the last one,
  // then exactly `rest`.
  void ExpectNotifications(const std::vector<std::string>& rest, const std::string& lastDownload) {
    const std::vector<std::string> lines = notifications_.Take();
    EXPECT_EQ(jobtest::LastDownloadBeforeTheRest(lines), lastDownload) << ::testing::PrintToString(lines);
    EXPECT_EQ(jobtest::WithoutDownloads(lines), rest);
  }

  std::vector<std::string> Expected(std::vector<std::string> extraction) {
    std::vector<std::string> lines = std::move(extraction);
    lines.insert(lines.end(), {"progress 96", "progress 97", "finish"});
    return lines;
  }

  void ExpectEverythingAfterTheDownload() {
    EXPECT_FALSE(fs::exists(packageFile_)) << "the package file is deleted after extraction";
    // Reads the file the job was given in SetUp through a new object, so the values must have been
    // written to disk.
    platform::RegistryFile registry(home_.root() / "reg" / "HKCU.reg");
    EXPECT_EQ(registry.Values(install::UninstallKeyPath(profile_)).size(), 5u);
    EXPECT_TRUE(fs::exists(installDir_ + "main.ini"));
    EXPECT_TRUE(fs::exists(home_.home() / "Desktop" / "Vantoria.desktop"));
    EXPECT_TRUE(fs::exists(home_.dataHome() / "applications" / "Vantoria" / "Vantoria.desktop"));
    EXPECT_TRUE(fs::exists(home_.dataHome() / "applications" / "Vantoria" / "卸载.desktop"));
    // Launched with the main program of a 64-bit system under the shipped profile, then the
    // "succeed" event, and only then the finished flag.
    EXPECT_EQ(steps_.Take(), (std::vector<std::string>{"download", "launch " + installDir_ + "Brellix.exe in " + installDir_,
                                                       "report succeed qmvt ch01"}));
    EXPECT_TRUE(context_->IsInstallFinished());
  }

  void ExpectNothingRegistered() {
    EXPECT_FALSE(context_->IsInstallFinished());
    platform::RegistryFile registry(home_.root() / "reg" / "HKCU.reg");
    EXPECT_TRUE(registry.Values(install::UninstallKeyPath(profile_)).empty());
    EXPECT_FALSE(fs::exists(installDir_ + "main.ini"));
    EXPECT_FALSE(fs::exists(home_.home() / "Desktop"));
    EXPECT_FALSE(fs::exists(home_.dataHome() / "applications"));
  }

  product::InstallerProfile profile_ = product::CompiledProfile();
  UiThread ui_;
  Log notifications_;
  Log steps_;
  std::unique_ptr<RecordingWindow> window_;
  product::InstallContextPtr context_;
  std::string installDir_;
  fs::path packageFile_;
  install::JobSteps jobSteps_;
};

TEST(ExtractionPercentTest, TruncatesTowardZeroAndStaysBelow95) {
  struct Case {
    int count;
    std::vector<int> values;
  };
  const Case cases[] = {
      {1, {50}},
      {3, {50, 65, 80}},
      {7, {50, 56, 62, 69, 75, 82, 88}},
      {100, {50, 50, 50, 51, 51, 52}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < static_cast<int>(c.values.size()); ++i) {
      EXPECT_EQ(install::ExtractionPercent(i, c.count), c.values[static_cast<std::size_t>(i)]) << i << "/" << c.count;
    }
  }
  for (const int count : {1, 2, 9, 10, 90, 100, 1000, 65535}) {
    EXPECT_LE(install::ExtractionPercent(count - 1, count), 94) << count;
    EXPECT_EQ(install::ExtractionPercent(0, count), 50) << count;
  }
}

struct EntryCountCase {
  int count;
  std::vector<std::string> extraction;
};

void PrintTo(const EntryCountCase& c, std::ostream* out) { *out << c.count << " entries"; }

// Adds the parameter to the shared fixture; the plain tests stay on InstallJobTest because they
// have none.
class InstallJobProgressTest : public InstallJobTest, public ::testing::WithParamInterface<EntryCountCase> {};

TEST_P(InstallJobProgressTest, ExtractionValuesThen96And97ThenTheFinishPage) {
  const EntryCountCase& c = GetParam();
  DownloadDelivers(MakeZip(c.count));
  RunJob();
  ExpectNotifications(Expected(c.extraction), "download 2000 2000");
  for (int i = 0; i < c.count; ++i) {
    EXPECT_EQ(testsupport::ReadFile(installDir_ + "file" + std::to_string(i) + ".txt"), "content " + std::to_string(i));
  }
  ExpectEverythingAfterTheDownload();
}

INSTANTIATE_TEST_SUITE_P(
    EntryCounts, InstallJobProgressTest,
    ::testing::Values(EntryCountCase{1, {"progress 50"}},
                      EntryCountCase{3, {"progress 50", "progress 65", "progress 80"}},
                      EntryCountCase{7, {"progress 50", "progress 56", "progress 62", "progress 69", "progress 75",
                                         "progress 82", "progress 88"}}),
    [](const ::testing::TestParamInfo<EntryCountCase>& param) { return std::to_string(param.param.count) + "Entries"; });

// More entries than percent values: each value reaches the window once, in order, none missing.
TEST_F(InstallJobTest, AValueTheWindowShowsIsNotPostedAgain) {
  DownloadDelivers(MakeZip(200));
  RunJob();
  std::vector<std::string> extraction;
  for (int percent = 50; percent <= 94; ++percent) extraction.push_back("progress " + std::to_string(percent));
  ExpectNotifications(Expected(extraction), "download 2000 2000");
  ExpectEverythingAfterTheDownload();
}

TEST_F(InstallJobTest, APackageThatIsNotAnArchiveFailsAfterItsDownload) {
  const fs::path fixture = home_.root() / "error-page.zip";
  testsupport::WriteFile(fixture, std::string(600, 'x'));  // passes the size check, is no ZIP
  DownloadDelivers(fixture);
  auto log = std::make_shared<testsupport::MemoryLog>();
  {
    sys::ScopedRunLog scoped(log);
    RunJob();
  }
  ExpectNotifications({"failed"}, "download 2000 2000");
  EXPECT_EQ(steps_.Take(), (std::vector<std::string>{"download", "report error qmvt ch01"}));
  EXPECT_FALSE(fs::exists(packageFile_)) << "the package file is deleted after extraction all the same";
  ExpectNothingRegistered();
  EXPECT_EQ(install::FailureCodeOf(window_->lastFailure), "P-ZIP");
  // The log says where the job installed and why it failed.
  EXPECT_NE(log->text().find("installing into " + installDir_), std::string::npos) << log->text();
  EXPECT_NE(log->text().find("the installation failed: P-ZIP: the package is not a ZIP archive"), std::string::npos)
      << log->text();
}

// The job makes the install folder itself, first; one it cannot make ends it before the download.
TEST_F(InstallJobTest, AnInstallFolderThatCannotBeMadeEndsTheJobFirst) {
  testsupport::WriteFile(home_.root() / "a-file", "in the way");
  installDir_ = (home_.root() / "a-file" / "Corvandel").string() + "/";
  context_->SetInstallDir(installDir_);
  DownloadDelivers(MakeZip(1));
  auto log = std::make_shared<testsupport::MemoryLog>();
  {
    sys::ScopedRunLog scoped(log);
    RunJob();
  }
  ExpectNotifications({"failed"}, "<none>");
  EXPECT_EQ(steps_.Take(), std::vector<std::string>{"report error qmvt ch01"}) << "no download was tried";
  ExpectNothingRegistered();
  // A file in the way: the folder cannot be written, with the errno that said so.
  EXPECT_EQ(install::FailureCodeOf(window_->lastFailure), "W-DIR");
  EXPECT_EQ(window_->lastFailure.systemError, ENOTDIR);
  EXPECT_NE(log->text().find("the installation failed: W-DIR, errno " + std::to_string(ENOTDIR)), std::string::npos)
      << log->text();
}

// The user left before the worker took the job up: nothing is fetched, nothing reported.
TEST_F(InstallJobTest, AJobStoppedBeforeItsDownloadFetchesAndReportsNothing) {
  DownloadDelivers(MakeZip(1));
  context_->RequestStop();
  RunJob();
  EXPECT_TRUE(steps_.Take().empty());
  EXPECT_EQ(install::FailureCodeOf(window_->lastFailure), "X-STOP");
  ExpectNothingRegistered();
}

TEST(ExtractionFailureTest, TheFirstFailedEntryNamesTheCause) {
  const struct {
    install::ExtractionProblem problem;
    zip::ZipResult entry;  // the first failed entry's kind
    const char* code;
  } cases[] = {
      {install::ExtractionProblem::kNone, zip::ZipResult::kOk, ""},
      {install::ExtractionProblem::kPackageUnreadable, zip::ZipResult::kOk, "P-ZIP"},
      {install::ExtractionProblem::kNotEnoughSpace, zip::ZipResult::kOk, "W-FULL"},
      {install::ExtractionProblem::kInstallFolderUnusable, zip::ZipResult::kOk, "W-DIR"},
      {install::ExtractionProblem::kEntryNotInstalled, zip::ZipResult::kBadData, "P-ZIP"},
      {install::ExtractionProblem::kEntryNotInstalled, zip::ZipResult::kDataMismatch, "P-ZIP"},
      {install::ExtractionProblem::kEntryNotInstalled, zip::ZipResult::kOk, "P-ZIP"},  // a refused name
      // A write that failed on a folder with room and rights: another fault of the file system.
      {install::ExtractionProblem::kEntryNotInstalled, zip::ZipResult::kWriteFailed, "W-IO"},
  };
  testsupport::IsolatedHome home;
  for (const auto& c : cases) {
    install::ExtractionResult result;
    result.problem = c.problem;
    if (c.problem == install::ExtractionProblem::kEntryNotInstalled) result.failedEntries.push_back({0, "a", "why", c.entry});
    const std::optional<install::JobFailure> failure = install::ExtractionFailure(result, home.root().string() + "/");
    EXPECT_EQ(failure ? install::FailureCodeOf(*failure) : std::string(), c.code) << c.code;
  }
}

TEST_F(InstallJobTest, TheInstallFolderIsMadeByTheJob) {
  installDir_ = (home_.dataHome() / "new" / "Corvandel").string() + "/";
  context_->SetInstallDir(installDir_);
  DownloadDelivers(MakeZip(1));
  RunJob();
  EXPECT_EQ(testsupport::ReadFile(installDir_ + "file0.txt"), "content 0");
  EXPECT_TRUE(context_->IsInstallFinished());
}

TEST_F(InstallJobTest, AFailedDownloadEndsTheJobWithItsOneEvent) {
  jobSteps_.downloadPackage = [this](const product::InstallContext& context, const net::HttpClient::ProgressFunction& progress) {
    progress(0, 0, 0.0);
    steps_.Add("download " + context.appId());
    return std::optional<install::JobFailure>(
        install::JobFailure(install::JobFailureCause::kPackageNotDelivered, "404", product::FailureCause::kServerError, 404));
  };
  RunJob();
  EXPECT_EQ(steps_.Take(), (std::vector<std::string>{"download qmvt", "report error qmvt ch01"}));
  // The transfer's own notification, then the failure: never a stage value or the finish page.
  EXPECT_EQ(notifications_.Take(), (std::vector<std::string>{"download 0 0", "failed"}));
  ExpectNothingRegistered();
}

TEST_F(InstallJobTest, PostInstallActionsRunBetween96And97) {
  profile_.regDlls = "a.dll|";
  profile_.mainExe64 = "Brellix64.exe";
  // Each step first lets the UI thread take what the job posted before it, then joins the
  // window's log: the log shows where the stage values fall between the steps.
  const auto step = [this](const char* name) {
    return [this, name](const product::InstallContext&) {
      jobtest::DrainUiThread();
      notifications_.Add(name);
    };
  };
  jobSteps_.registerUninstall = step("register");
  jobSteps_.writeInstallRecord = step("record");
  jobSteps_.createShortcuts = step("shortcuts");
  jobSteps_.postInstall = step("post-install");
  DownloadDelivers(MakeZip(1));
  RunJob();
  const std::vector<std::string> lines = notifications_.Take();
  EXPECT_EQ(jobtest::LastDownloadBeforeTheRest(lines), "download 2000 2000");
  std::vector<std::string> rest = jobtest::WithoutDownloads(lines);
  // The uninstall entry and the install record are written side by side: in either order.
  if (rest.size() > 2 && rest[1] == "record") std::swap(rest[1], rest[2]);
  EXPECT_EQ(rest, (std::vector<std::string>{"progress 50", "register", "record", "progress 96", "shortcuts",
                                            "post-install", "progress 97", "finish"}));
  EXPECT_EQ(steps_.Take(), (std::vector<std::string>{"download",
                                                     "launch " + installDir_ + "Brellix64.exe in " + installDir_,
                                                     "report succeed qmvt ch01"}));
}

TEST_F(InstallJobTest, NotificationsAreDroppedOnceTheWindowIsGone) {
  // Hold the UI thread until the job has posted everything, then close the window there, as the
  // UI thread does, before the queued notifications get their turn.
  std::promise<void> jobDone;
  std::shared_future<void> jobDoneFuture = jobDone.get_future().share();
  threads::PostTask(threads::kUiThreadId, [this, jobDoneFuture] {
    jobDoneFuture.wait();
    window_.reset();
  });
  DownloadDelivers(MakeZip(3));
  install::InstallJob job(profile_, context_, window_->Notifier(), jobSteps_);
  job.Run();
  jobDone.set_value();
  std::promise<void> drained;
  threads::PostTask(threads::kUiThreadId, [&drained] { drained.set_value(); });
  drained.get_future().wait();

  EXPECT_TRUE(notifications_.Take().empty());
  EXPECT_TRUE(context_->IsInstallFinished()) << "the job runs to its end without its window";
}

}  // namespace
