// Every way an installation can fail, through the real steps: the package comes from a real nginx
// over HTTPS with a test authority, the statistics events go to the same server, and the
// registry, the record and the links are written (or not) in an isolated home.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "product/profiles/common_profile.h"
#include "install/job/install_job.h"
#include "install/job/job_steps.h"
#include "install/extract/pending_installs.h"
#include "install/job/interrupted_install.h"
#include "install/registration/uninstall_entry.h"
#include "platform/registry_file.h"
#include "tests/install/job/job_harness.h"
#include "tests/support/run_tool.h"
#include "tests/zip/zip_builder.h"
#include "tests/support/https/nginx_server.h"
#include "tests/support/https/test_certificates.h"
#include "tests/support/isolated_home.h"

namespace {

namespace fs = std::filesystem;
using install::JobFailureCause;

// The URL path and the file that Serve writes below the web root name the same package; change
// them together, or the download finds nothing.
constexpr const char* kPackagePath = "/dl/qmvt/package.zip";

// Bytes that do not compress, so that small packages still pass the download's size check.
std::string RandomBytes(std::size_t n) {
  // The length is also the seed, so equal lengths give equal bytes: a test can compare an
  // installed file with RandomBytes(5000) without keeping what it packed.
  std::mt19937 generator(static_cast<unsigned>(n));
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// The decoded "data" member of one statistics request line.
std::string DecodedEvent(const std::string& requestLine) {
  // Takes what stands between "data=" and the next space, so "GET /x?data=%7B%22a%22%3A1%7D
  // HTTP/1.1" becomes {"a":1}. A line without "data=" gives an empty string, which IsEvent then
  // rejects.
  const std::size_t start = requestLine.find("data=");
  if (start == std::string::npos) return {};
  const std::size_t end = requestLine.find(' ', start);
  const std::string encoded = requestLine.substr(start + 5, end - start - 5);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // The bound still accepts an escape whose second digit is the last character; a cut-off one,
    // such as a final "%7", is copied as it stands.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      decoded.push_back(static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      decoded.push_back(encoded[i] == '+' ? ' ' : encoded[i]);
    }
  }
  return decoded;
}

// Compares text, not parsed JSON, so a space after a colon would break the match. The quote before
// node keeps "fathernode":"install" from passing as "node":"install".
bool IsEvent(const std::string& event, const std::string& node, const std::string& fathernode) {
  return event.find("\"node\":\"" + node + "\"") != std::string::npos &&
         event.find("\"fathernode\":\"" + fathernode + "\"") != std::string::npos;
}

// Members are public: the table's cases arrange them.
class InstallFailureTest : public testsupport::IsolatedHomeTest {
 public:
  void SetUp() override {
    const std::optional<testsupport::TestCertificates> certificates =
        testsupport::MakeTestCertificates(home_.root() / "ca");
    ASSERT_TRUE(certificates.has_value());
    server_ = std::make_unique<testsupport::NginxServer>(home_.root() / "nginx");
    // The statistics endpoint logs to stats.log.
    ASSERT_TRUE(server_->Start({*certificates, "", false}));
    profile_ = product::VantoriaProductSettings();
    profile_.packageUrl = server_->Origin() + kPackagePath;
    profile_.statsHost = "127.0.0.1:" + std::to_string(server_->port());
    profile_.caBundlePath = certificates->caFile.string();
    profile_.lowSpeedTimeSeconds = 2;
    ASSERT_TRUE(ui_.Start());
  }

  void TearDown() override {
    jobtest::DestroyOnUiThread(window_);
    if (server_) server_->Stop();
  }

  const testsupport::IsolatedHome& home() const { return home_; }

  // The previous installation: a program and a library the failed job must leave as they are.
  void PreviousInstallation() {
    testsupport::WriteFile(installDir_ + "Brellix.exe", "previous program");
    testsupport::WriteFile(installDir_ + "lib/core.so", "previous library");
  }

  // A real archive made by the zip tool, holding a new program and library.
  fs::path RealArchive(const std::vector<std::string>& extraArguments = {}) {
    const fs::path staging = home_.root() / "staging";
    testsupport::WriteFile(staging / "Brellix.exe", "new program " + RandomBytes(4000));
    testsupport::WriteFile(staging / "lib/core.so", "new library " + RandomBytes(5000));
    testsupport::WriteFile(staging / "uninst.exe", "uninstaller");
    const fs::path zip = home_.root() / ("real" + std::to_string(archives_++) + ".zip");
    std::vector<std::string> argv = {"zip", "-q", "-r"};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    argv.insert(argv.end(), {zip.string(), "."});
    EXPECT_EQ(testsupport::RunTool(argv, staging).exitCode, 0);
    return zip;
  }

  void Serve(const std::string& bytes) { testsupport::WriteFile(server_->WebRoot() / "dl/qmvt/package.zip", bytes); }

  // Runs the whole job with the real steps; only the product's start is recorded instead.
  // `adjust` may change the steps first.
  void RunJob(const std::function<void(install::JobSteps&)>& adjust = {}) {
    auto context = std::make_shared<product::InstallContext>();
    product::Identity identity;
    identity.osBits = 64;
    identity.appId = "qmvt";
    identity.channelPos = "ch01";
    identity.machineId = "0123456789abcdef0123456789abcdef";
    context->SetIdentity(identity);
    context->SetInstallDir(installDir_);
    context_ = context;

    install::JobEnvironment& environment = environment_;
    environment.packageFile = home_.tmpDir() / "private" / "Corvandel.zip";
    environment.registryFile = home_.root() / "reg" / "HKCU.reg";
    environment.tempFolder = home_.tmpDir() / "private";
    environment.shortcutFolders = install::ShortcutFolders{home_.home() / "Desktop", home_.dataHome() / "applications",
                                                           std::nullopt};
    environment.launcher.launchAsDesktopUser = [this](const std::string& program, const std::string&) {
      launched_.push_back(program);
      return true;
    };
    environment.launcher.shellOpen = [this](const std::string& file, const std::string&) {
      launched_.push_back(file);
      return true;
    };
    environment.launcher.registerDll = [](const std::string&) { return true; };
    environment.scope = scope_;
    install::JobSteps steps = install::DefaultJobSteps(profile_, environment);
    if (adjust) adjust(steps);
    jobtest::DestroyOnUiThread(window_);
    window_ = std::make_unique<jobtest::RecordingWindow>(notifications_);
    install::InstallJob job(profile_, context, window_->Notifier(), steps);
    job.Run();
    jobtest::DrainUiThread();
  }

  // The statistics events the server received, decoded, once it has logged `count` of them.
  std::vector<std::string> Events(std::size_t count) const {
    std::vector<std::string> events;
    // nginx writes the log line when it finishes a request, which can be after the client has its
    // answer, so the log is awaited and not just read.
    for (const std::string& line : server_->AwaitLogLines(count, "stats.log")) events.push_back(DecodedEvent(line));
    return events;
  }

  void ExpectFailedWith(JobFailureCause cause) {
    const std::vector<std::string> notes = notifications_.Take();
    // Progress and download lines may precede the failure, so single notes are counted instead of
    // the whole list compared. "progress 96" is the first value after extraction; its absence
    // shows the job stopped before the later stages.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "failed"), 1) << ::testing::PrintToString(notes);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "finish"), 0);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "progress 96"), 0);
    // Compared as integers so that a mismatch prints readable numbers, with the detail text beside
    // them.
    EXPECT_EQ(static_cast<int>(window_->lastFailure.cause), static_cast<int>(cause)) << window_->lastFailure.detail;
    EXPECT_FALSE(window_->lastFailure.detail.empty());

    const std::vector<std::string> events = Events(1);
    // Fatal because events[0] is read next. It leaves only this helper; the calling test goes on.
    ASSERT_EQ(events.size(), 1u) << "one event, and only one";
    EXPECT_TRUE(IsEvent(events[0], "error", "install")) << events[0];

    // Opened anew from the file, so the check sees what reached the disk and not the state of an
    // object used by the job.
    platform::RegistryFile registry(home_.root() / "reg" / "HKCU.reg");
    EXPECT_TRUE(registry.Values(install::UninstallKeyPath(profile_)).empty()) << "no uninstall entry";
    EXPECT_FALSE(fs::exists(installDir_ + "main.ini")) << "no install record";
    // The folder itself must be missing, not merely empty: this relies on the isolated home
    // starting without it.
    EXPECT_FALSE(fs::exists(home_.home() / "Desktop")) << "no desktop link";
    EXPECT_FALSE(fs::exists(home_.dataHome() / "applications")) << "no menu links";
    EXPECT_TRUE(launched_.empty()) << "nothing started";
    EXPECT_FALSE(context_->IsInstallFinished());
  }

  // The previous installation is exactly as it was: no file of the package put in place (not
  // even one whose own entry was good), nothing staged left, the folder not noted as pending.
  void ExpectPreviousInstallationKept() {
    EXPECT_EQ(testsupport::ReadFile(installDir_ + "lib/core.so"), "previous library");
    EXPECT_EQ(testsupport::ReadFile(installDir_ + "Brellix.exe"), "previous program");
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(installDir_)) {
      names.push_back(item.path().lexically_relative(installDir_).string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Brellix.exe", "lib", "lib/core.so"}));
    ExpectNothingPending();
  }

  void ExpectNothingPending() {
    platform::RegistryFile registry(home_.root() / "reg" / "HKCU.reg");
    EXPECT_TRUE(install::PendingInstalls(registry).empty());
  }

  std::unique_ptr<testsupport::NginxServer> server_;
  product::InstallerProfile profile_;
  jobtest::UiThread ui_;
  jobtest::Log notifications_;
  std::unique_ptr<jobtest::RecordingWindow> window_;
  std::shared_ptr<product::InstallContext> context_;
  std::vector<std::string> launched_;
  product::InstallScope scope_;  // per user unless a case says otherwise
  install::JobEnvironment environment_;
  // Must end in a slash, because file names are appended directly: "lib/core.so" would otherwise
  // become ".../Corvandellib/core.so". A case may change it before RunJob, which hands it to the
  // context.
  std::string installDir_ = (home_.dataHome() / "Corvandel").string() + "/";
  int archives_ = 0;
};

struct FailureCase {
  const char* name;
  JobFailureCause cause;
  // Sets up what is served or chosen.
  std::function<void(InstallFailureTest&)> arrange;
};

// GoogleTest finds this by argument type and prints the case name; it would otherwise dump the
// struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The control: the same harness sees a good package installed.
TEST_F(InstallFailureTest, AGoodPackageIsInstalledAndSaysSo) {
  // Old files are put in place first, so the library check below proves replacement and not just
  // creation.
  PreviousInstallation();
  Serve(testsupport::ReadFile(RealArchive()));
  RunJob();
  const std::vector<std::string> notes = notifications_.Take();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back(), "finish");
  const std::vector<std::string> events = Events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(IsEvent(events[0], "succeed", "install")) << events[0];
  EXPECT_EQ(testsupport::ReadFile(installDir_ + "lib/core.so"), "new library " + RandomBytes(5000));
  EXPECT_TRUE(fs::exists(installDir_ + "main.ini"));
  // The whole list is compared, so a second start or another program fails the test too.
  EXPECT_EQ(launched_, std::vector<std::string>{installDir_ + "Brellix.exe"});
  EXPECT_TRUE(context_->IsInstallFinished());
}

// A class of its own, since the plain TEST_F tests on the base have no parameter and GoogleTest
// would refuse them on a parameterised fixture.
class InstallFailureTableTest : public InstallFailureTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InstallFailureTableTest, EndsInTheErrorEventWithNothingRegisteredOrStarted) {
  PreviousInstallation();
  // Runs after the previous installation is written and before the job, so a case may still
  // redirect installDir_.
  GetParam().arrange(*this);
  RunJob();
  ExpectFailedWith(GetParam().cause);
  // False for the case that puts the install folder below a regular file: no folder can exist
  // there, so there is nothing to compare.
  if (fs::is_directory(installDir_)) ExpectPreviousInstallationKept();
}

// A first installation that fails leaves the disk as it found it: the install folder, and the
// folders above it that the job made, are gone again.
TEST_P(InstallFailureTableTest, AFailedFirstInstallationLeavesNothing) {
  installDir_ = (home_.dataHome() / "Vendor" / "Corvandel").string() + "/";
  GetParam().arrange(*this);
  const bool existed = fs::exists(home_.dataHome() / "Vendor");
  RunJob();
  ExpectFailedWith(GetParam().cause);
  if (!existed) {
    EXPECT_FALSE(fs::exists(home_.dataHome() / "Vendor")) << "the folders the job made are gone";
  }
  ExpectNothingPending();
}


// The first case serves nothing, so the server answers 404 for the package.
const FailureCase kFailureCases[] = {
    {"NotFound", JobFailureCause::kPackageNotDelivered, [](InstallFailureTest&) {}},
    {"RandomBytes", JobFailureCause::kPackageUnreadable, [](InstallFailureTest& t) { t.Serve(RandomBytes(4096)); }},
    {"HalfAnArchive", JobFailureCause::kPackageUnreadable,
     [](InstallFailureTest& t) {
       // A ZIP's directory stands at its end, so the first half has entries but no directory to
       // find them by.
       const std::string whole = testsupport::ReadFile(t.RealArchive());
       t.Serve(whole.substr(0, whole.size() / 2));
     }},
    {"AllEntriesEncrypted", JobFailureCause::kEntryNotInstalled,
     [](InstallFailureTest& t) { t.Serve(testsupport::ReadFile(t.RealArchive({"-P", "secret"}))); }},
    {"AnEntryInflatesBeyondItsDeclaredSize", JobFailureCause::kEntryNotInstalled,
     [](InstallFailureTest& t) {
       testzip::Entry bomb;
       bomb.name = "lib/core.so";
       // The real size is 1,048,576 + 1000 = 1,049,576 bytes against 1000 declared. The run of one
       // letter packs to almost nothing; the random tail keeps the package from becoming too small
       // for the download's size check.
       bomb.data = std::string(1 << 20, 'b') + RandomBytes(1000);
       bomb.declaredSize = 1000;
       testzip::Entry program;
       program.name = "Brellix.exe";
       program.data = "new program " + RandomBytes(1000);
       t.Serve(testzip::Build({program, bomb}));
     }},
    {"TwoNamesForOnePath", JobFailureCause::kEntryNotInstalled,
     [](InstallFailureTest& t) {
       testzip::Entry first;
       // Neither 0xff nor 0xfe can occur in UTF-8, so the two names differ only in a byte that
       // cannot be decoded. The dot ends the hex escape; a hex digit there would be read as part
       // of it.
       first.name = "lib/a\xff.so";
       first.data = RandomBytes(600);
       testzip::Entry second = first;
       second.name = "lib/a\xfe.so";
       t.Serve(testzip::Build({first, second}));
     }},
    {"MoreThanTheDiskHolds", JobFailureCause::kNotEnoughSpace,
     [](InstallFailureTest& t) {
       testzip::Entry huge;
       huge.name = "data.bin";
       huge.data = RandomBytes(600);
       // 2^60 bytes, about 1.15 * 10^18, is more than the classic 32-bit size field can hold
       // (4,294,967,295), hence the zip64 form. Only 600 bytes are really packed.
       huge.declaredSize = std::uint64_t{1} << 60;
       t.Serve(testzip::Build({huge}, /*zip64=*/true));
     }},
    {"AnInstallFolderBelowAFile", JobFailureCause::kInstallFolderUnusable,
     [](InstallFailureTest& t) {
       testsupport::WriteFile(t.home().root() / "a-file", "in the way");
       // A path below a regular file cannot be created by any user, so unlike the permission test
       // this case also works for root.
       t.installDir_ = (t.home().root() / "a-file" / "Corvandel").string() + "/";
       t.Serve(testsupport::ReadFile(t.RealArchive()));
     }},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Causes, InstallFailureTableTest, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

// A folder the user may not write (permissions mean nothing to root, so only for a user).
TEST_F(InstallFailureTest, AnInstallFolderTheUserCannotWriteFailsTheJob) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any folder";
  PreviousInstallation();
  Serve(testsupport::ReadFile(RealArchive()));
  // Read and enter, but not write. It comes after PreviousInstallation, which still has to create
  // files in the folder.
  fs::permissions(fs::path(installDir_), fs::perms(0555));
  RunJob();
  // Restored before any check, so that a failing one cannot leave behind a folder whose contents
  // the user cannot delete.
  fs::permissions(fs::path(installDir_), fs::perms(0755));
  ExpectFailedWith(JobFailureCause::kInstallFolderUnusable);
  ExpectPreviousInstallationKept();
}

TEST_F(InstallFailureTest, AnInstallationForEveryUserRefusesAFolderAnotherUserCouldChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root installs for every user";
  PreviousInstallation();
  Serve(testsupport::ReadFile(RealArchive()));
  // The folder lies in a home whose owner could swap it for a link while root writes.
  ASSERT_EQ(::chown(home_.home().c_str(), 65534, 65534), 0);
  scope_.kind = product::InstallScopeKind::kPerMachine;
  scope_.machine = product::MachineFolders::Under(home_.root() / "machine");
  RunJob();
  ExpectFailedWith(JobFailureCause::kInstallFolderUnusable);
  ExpectPreviousInstallationKept();
  EXPECT_FALSE(fs::exists(home_.root() / "machine")) << "nothing registered for every user";
}

// Killed between the commit and the registration: the new version is in place and the journal
// holds what the registration needs; the next start registers it (uninstall entry, record,
// links), removes what a record write cut short left, and leaves no name of the installer's own.
TEST_F(InstallFailureTest, AKillBetweenTheCommitAndTheRegistrationIsCompletedByTheNextStart) {
  PreviousInstallation();
  testsupport::WriteFile(installDir_ + "settings.ini", "the product's own");
  Serve(testsupport::ReadFile(RealArchive()));
  // Nothing after the commit runs, as when the process is killed right there.
  RunJob([](install::JobSteps& steps) {
    steps.recordInstalledFiles = {};
    steps.registerUninstall = {};
    steps.writeInstallRecord = {};
    steps.createShortcuts = {};
    steps.retireCommit = {};
    steps.noteInstallEnded = {};
    steps.postInstall = {};
    steps.launchAsDesktopUser = {};
  });
  EXPECT_EQ(testsupport::ReadFile(installDir_ + "lib/core.so"), "new library " + RandomBytes(5000));
  EXPECT_TRUE(fs::exists(installDir_ + ".vtz-journal"));
  EXPECT_FALSE(fs::exists(installDir_ + "main.ini"));
  // And a record write before it was cut short.
  testsupport::WriteFile(installDir_ + ".main.ini.tmp-q1w2e3", "[info]\nIns");

  const std::vector<install::InterruptedInstall> found = install::CompleteInterruptedInstallations(profile_, environment_);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].registered);
  platform::RegistryFile registry(home_.root() / "reg" / "HKCU.reg");
  EXPECT_EQ(install::RegisteredInstallFolder(profile_, registry), installDir_);
  EXPECT_NE(testsupport::ReadFile(installDir_ + "main.ini").find("pos=ch01"), std::string::npos);
  EXPECT_TRUE(fs::exists(home_.home() / "Desktop"));
  ExpectNothingPending();
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(installDir_)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Brellix.exe", "lib", "main.ini", "settings.ini", "uninst.exe"}));
  EXPECT_TRUE(launched_.empty()) << "the next start does not start the product";
  // Once is enough.
  EXPECT_TRUE(install::CompleteInterruptedInstallations(profile_, environment_).empty());
}

}  // namespace
